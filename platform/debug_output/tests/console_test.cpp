/*
 * Checks that the console calls leave a record and do not replace stdout: one call of each kind is
 * made between two resets, and the record is read through snapshots.
 */
#include "platform/debug_output/console.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace console = orva::console;

TEST(Console, RecordsReopenTitleAndAttributeWithoutTouchingStdout) {
    console::Reset();
    std::FILE* before = stdout;
    console::ReopenStdout("CONOUT$", "wt");
    console::SetTitle("Orva : Debug Console");
    console::SetTextAttribute(7);
    EXPECT_EQ(stdout, before);

    const console::State s = console::Snapshot();
    EXPECT_EQ(s.reopenCount, 1);
    EXPECT_EQ(s.device, "CONOUT$");
    EXPECT_EQ(s.mode, "wt");
    EXPECT_EQ(s.title, "Orva : Debug Console");
    EXPECT_EQ(s.attribute, 7);

    // The record outlives the test, so it is cleared again here.
    console::Reset();
    EXPECT_EQ(console::Snapshot().reopenCount, 0);
    EXPECT_EQ(console::Snapshot().title, "");
}

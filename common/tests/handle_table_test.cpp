/*
 * Checks that a HandleTable token leads to its object only while that object is in the table. Add
 * hands out a non-zero token, Find and Remove take it back, and a removed token stays dead even
 * after its slot holds another object.
 */
#include "common/handle_table.h"

#include <gtest/gtest.h>

using orva::HandleTable;

TEST(HandleTable, TokensFindTheirObjectsAndNeverZero) {
    HandleTable<int> table;
    auto a = std::make_shared<int>(1);
    auto b = std::make_shared<int>(2);
    const auto ta = table.Add(a);
    const auto tb = table.Add(b);
    EXPECT_NE(ta, 0u);
    EXPECT_NE(tb, 0u);
    EXPECT_NE(ta, tb);
    EXPECT_EQ(table.Find(ta), a);
    EXPECT_EQ(table.Find(tb), b);
    EXPECT_EQ(table.TokenOf(a.get()), ta);
    EXPECT_EQ(table.Add(nullptr), 0u);
}

TEST(HandleTable, UnknownAndMadeUpTokensFindNothing) {
    HandleTable<int> table;
    const auto t = table.Add(std::make_shared<int>(7));
    // t ^ 0x10000 and t & 0xFFFF keep the slot number in the low 16 bits and change only the bits
    // above, so a lookup by slot alone would fail here.
    for (std::uint32_t bad : {0u, 0xFFFFFFFFu, t + 1, t ^ 0x10000u, 0xDEADBEEFu, t & 0xFFFFu}) {
        EXPECT_EQ(table.Find(bad), nullptr) << std::hex << bad;
    }
    EXPECT_FALSE(table.Remove(0));
    EXPECT_FALSE(table.Remove(t + 1));
}

TEST(HandleTable, StaleTokenStaysStaleWhenItsSlotIsReused) {
    HandleTable<int> table;
    const auto first = table.Add(std::make_shared<int>(1));
    ASSERT_TRUE(table.Remove(first));
    EXPECT_EQ(table.Find(first), nullptr);
    EXPECT_FALSE(table.Remove(first));
    const auto second = table.Add(std::make_shared<int>(2));
    EXPECT_EQ(second & 0xFFFF, first & 0xFFFF);  // same slot
    EXPECT_NE(second, first);
    EXPECT_EQ(table.Find(first), nullptr);
    EXPECT_EQ(*table.Find(second), 2);
}

TEST(HandleTable, ObjectOutlivesRemovalWhileACallerHoldsIt) {
    HandleTable<int> table;
    const auto t = table.Add(std::make_shared<int>(5));
    // Find's result shares ownership, so Clear drops only the table's reference.
    auto held = table.Find(t);
    table.Clear();
    EXPECT_EQ(table.Find(t), nullptr);
    EXPECT_EQ(*held, 5);
    EXPECT_EQ(table.Size(), 0u);
}

/*
 * Tests named shared memory blocks: how long they live, who initialises them, and which names and
 * sizes are refused. Several SharedMemory objects open the same name, in one process or across a
 * fork, and bytes written through one are read through another.
 */
#include "platform/shm/shared_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/testing/fork_child.h"
#include "platform/shm/tests/shm_test_support.h"
#include "platform/sys/last_error.h"

using namespace orva::shm;
using orva::testing::ForkChild;
using orva::testing::WaitChild;

class SharedMemoryTest : public ::testing::Test {
protected:
    test_support::PrivateNamespace space;
    // Refers to an element of the vector inside space, so a further Use() in a test could leave it
    // dangling.
    const std::string& name = space.Use("block");
};

TEST_F(SharedMemoryTest, AMappingVanishesWithItsLastHolder) {
    {
        SharedMemory first;
        ASSERT_TRUE(SharedMemory::Open(name, 64, first));
        std::memset(first.Data(), 0x5A, 64);
        SharedMemory second;
        ASSERT_TRUE(SharedMemory::Open(name, 64, second));
        // Index 63 is the last of the 64 bytes, so the whole block is seen to be shared.
        EXPECT_EQ(static_cast<unsigned char*>(second.Data())[63], 0x5A);
    }
    // Both holders are gone by now, so this creates a new block that reads 0 and not 0x5A.
    SharedMemory again;
    ASSERT_TRUE(SharedMemory::Open(name, 64, again));
    EXPECT_EQ(static_cast<unsigned char*>(again.Data())[0], 0);
}

TEST_F(SharedMemoryTest, OnlyTheFirstHolderInitialises) {
    SharedMemory first;
    ASSERT_TRUE(SharedMemory::Open(name, 16, first, [](void* p) { static_cast<char*>(p)[0] = 7; }));
    SharedMemory second;
    ASSERT_TRUE(
        SharedMemory::Open(name, 16, second, [](void* p) { static_cast<char*>(p)[0] = 9; }));
    EXPECT_EQ(static_cast<char*>(second.Data())[0], 7);
}

TEST_F(SharedMemoryTest, AnotherProcessSeesTheSameBytes) {
    SharedMemory mine;
    ASSERT_TRUE(SharedMemory::Open(name, 32, mine));
    // Written before the fork; the child finds it through its own Open() and answers in byte 4.
    static_cast<char*>(mine.Data())[3] = 42;
    const pid_t child = ForkChild([&] {
        SharedMemory theirs;
        if (!SharedMemory::Open(name, 32, theirs)) return 1;
        if (static_cast<char*>(theirs.Data())[3] != 42) return 2;
        static_cast<char*>(theirs.Data())[4] = 43;
        return 0;
    });
    ASSERT_EQ(WaitChild(child), 0);
    EXPECT_EQ(static_cast<char*>(mine.Data())[4], 43);
}

TEST_F(SharedMemoryTest, BadNamesAndSizesAreRefused) {
    struct Case {
        const char* what;
        std::string name;
        std::size_t size;
    } cases[] = {
        {"empty name", "", 8},
        {"slash in name", "a/b", 8},
        {"name too long", std::string(300, 'x'), 8},
        {"size zero", "fine", 0},
        {"size too large", "fine", std::size_t{1} << 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SharedMemory m;
        // Cleared in each round, so the code checked below cannot be left over from the case
        // before.
        orva::sys::SetLastError(0);
        EXPECT_FALSE(SharedMemory::Open(c.name, c.size, m));
        EXPECT_FALSE(m.Valid());
        EXPECT_EQ(orva::sys::GetLastError(), orva::sys::kErrorInvalidParameter);
    }
}

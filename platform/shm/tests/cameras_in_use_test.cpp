/*
 * Tests a table, shared between processes by name, that records which cameras are claimed, each
 * given by an adapter and a node. The fixture opens the table, and children made with ForkChild
 * open it again for themselves, so claims meet only in shared memory. A child reports through its
 * exit code, a pipe or counters in a second shared block. The last test covers the tokens that
 * tell a running process from one that has ended.
 */
#include "platform/shm/cameras_in_use.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <vector>

#include "common/testing/fork_child.h"
#include "platform/shm/named_event.h"
#include "platform/shm/process_identity.h"
#include "platform/shm/tests/shm_test_support.h"

using namespace orva::shm;
using orva::testing::ForkChild;
using orva::testing::WaitChild;
using Claim = CamerasInUseTable::ClaimResult;

namespace {

// A pipe for a child to report one byte to the parent.
class Pipe {
public:
    Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
    ~Pipe() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    void Send(char c) { (void)!::write(fds_[1], &c, 1); }
    // Blocks until a byte arrives, so the parent goes on only after the child has reached its
    // Send(); a failed or empty read gives '?'.
    char Receive() {
        char c = 0;
        return ::read(fds_[0], &c, 1) == 1 ? c : '?';
    }

private:
    int fds_[2] = {-1, -1};
};

}  // namespace

class CamerasInUseTest : public ::testing::Test {
protected:
    // Declared before table and so destroyed after it: the names are unlinked once the table
    // object is gone.
    test_support::PrivateNamespace space;
    void SetUp() override {
        space.Use(CamerasInUseTable::kName);
        ASSERT_TRUE(table.Open());
    }
    CamerasInUseTable table;
};

TEST_F(CamerasInUseTest, ClaimsAndReleasesWithinOneProcess) {
    struct Step {
        const char* what;
        std::uint32_t adapter, node;
        Claim expected;
    } steps[] = {
        {"first claim", 0, 5, Claim::Claimed},
        {"same camera again", 0, 5, Claim::InUse},
        {"same node, other adapter", 1, 5, Claim::Claimed},
        {"highest adapter and node", 15, 62, Claim::Claimed},
        {"adapter out of range", 16, 0, Claim::Invalid},
        {"node out of range", 0, 63, Claim::Invalid},
    };
    // The steps share one table and depend on their order: "same camera again" is InUse only
    // because the first step holds 0/5.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(table.TryClaim(s.adapter, s.node), s.expected);
    }
    // Three steps answered Claimed (0/5, 1/5 and 15/62); the refused ones add nothing.
    EXPECT_EQ(table.CountInUse(), 3u);
    EXPECT_TRUE(table.InUse(0, 5));
    EXPECT_TRUE(table.Release(0, 5));
    EXPECT_FALSE(table.Release(0, 5));
    EXPECT_FALSE(table.InUse(0, 5));
    EXPECT_EQ(table.CountInUse(), 2u);

    CamerasInUseTable closed;
    EXPECT_EQ(closed.TryClaim(0, 1), Claim::Invalid);
    EXPECT_EQ(closed.CountInUse(), 0u);
}

TEST_F(CamerasInUseTest, AnotherProcessCannotClaimOrReleaseAHeldCamera) {
    ASSERT_EQ(table.TryClaim(2, 7), Claim::Claimed);
    const pid_t child = ForkChild([] {
        CamerasInUseTable theirs;
        if (!theirs.Open()) return 1;
        if (theirs.TryClaim(2, 7) != Claim::InUse) return 2;
        if (theirs.Release(2, 7)) return 3;
        return theirs.TryClaim(2, 8) == Claim::Claimed ? 0 : 4;
    });
    ASSERT_EQ(WaitChild(child), 0);
    EXPECT_TRUE(table.InUse(2, 7));
    // The child has ended: its claim of 2/8 counts as free.
    EXPECT_FALSE(table.InUse(2, 8));
    EXPECT_EQ(table.TryClaim(2, 8), Claim::Claimed);
}

TEST_F(CamerasInUseTest, ProcessesClaimingOneCameraNeverHoldItTogether) {
    constexpr int kChildren = 4;
    constexpr int kRounds = 2000;
    // How many processes believe they hold the camera, and how often more than one did.
    struct Tally {
        std::atomic<int> holders;
        std::atomic<int> overlaps;
        std::atomic<int> claims;
    };
    // Copied, since the next Use() may reallocate the vector that the returned reference points
    // into.
    const std::string tallyName = space.Use("tally");
    SharedMemory tallyMemory;
    // No initialiser is passed: the counters rely on a new block reading as zero.
    ASSERT_TRUE(SharedMemory::Open(tallyName, sizeof(Tally), tallyMemory));
    auto* tally = static_cast<Tally*>(tallyMemory.Data());
    const std::string go = "go";
    space.Use(NamedEvent::ObjectName(go));
    NamedEvent goEvent;
    // Manual reset, so the single Set() releases all four children, even one that reaches its
    // Wait() late.
    ASSERT_TRUE(NamedEvent::Open(go, NamedEvent::Mode::ManualReset, false, goEvent));
    std::vector<pid_t> children;
    for (int i = 0; i < kChildren; ++i) {
        children.push_back(ForkChild([&] {
            CamerasInUseTable theirs;
            NamedEvent start;
            if (!theirs.Open() ||
                !NamedEvent::Open(go, NamedEvent::Mode::ManualReset, false, start)) {
                return 1;
            }
            start.Wait();
            for (int round = 0; round < kRounds; ++round) {
                if (theirs.TryClaim(3, 1) != Claim::Claimed) continue;
                ++tally->claims;
                // A previous count other than zero means another process is still between its
                // claim and its release. The count drops before Release(); after it, the next
                // claimer could still see 1 and report a false overlap.
                if (tally->holders.fetch_add(1) != 0) ++tally->overlaps;
                tally->holders.fetch_sub(1);
                if (!theirs.Release(3, 1)) return 2;
            }
            return 0;
        }));
    }
    goEvent.Set();
    for (pid_t child : children) EXPECT_EQ(WaitChild(child), 0);
    // Without a single claim the overlap check below would pass while proving nothing.
    EXPECT_GT(tally->claims.load(), 0);
    EXPECT_EQ(tally->overlaps.load(), 0);
    EXPECT_FALSE(table.InUse(3, 1));
}

TEST_F(CamerasInUseTest, AClaimLeftByAKilledProcessIsFreeAgain) {
    Pipe ready;
    const pid_t child = ForkChild([&]() -> int {
        CamerasInUseTable theirs;
        ready.Send(theirs.Open() && theirs.TryClaim(0, 9) == Claim::Claimed ? 'C' : 'E');
        for (;;) ::pause();
    });
    ASSERT_EQ(ready.Receive(), 'C');
    EXPECT_TRUE(table.InUse(0, 9));
    EXPECT_EQ(table.CountInUse(), 1u);
    EXPECT_EQ(table.TryClaim(0, 9), Claim::InUse);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    // A child ended by a signal gives -1 here, not an exit code. Waiting first makes sure the
    // process is gone before the table is asked again.
    EXPECT_EQ(WaitChild(child), -1);
    EXPECT_FALSE(table.InUse(0, 9));
    EXPECT_EQ(table.CountInUse(), 0u);
    EXPECT_EQ(table.TryClaim(0, 9), Claim::Claimed);
}

TEST_F(CamerasInUseTest, ATableOfAnotherLayoutIsNotUsed) {
    // The fixture has to let go first: only the first holder of a name runs its initialiser, and
    // this one must put a different first word in place.
    table.Close();
    SharedMemory foreign;
    ASSERT_TRUE(SharedMemory::Open(CamerasInUseTable::kName, 504, foreign,
                                   [](void* p) { static_cast<std::uint32_t*>(p)[0] = 1; }));
    CamerasInUseTable other;
    EXPECT_FALSE(other.Open());
    EXPECT_EQ(other.TryClaim(0, 0), Claim::Invalid);
}

TEST(ProcessIdentity, ATokenNamesOneRunOfOneProcess) {
    const std::uint64_t self = SelfToken();
    ASSERT_NE(self, 0u);
    EXPECT_TRUE(TokenAlive(self));
    // Same id, another start time: a process that reused the id.
    EXPECT_FALSE(TokenAlive(self ^ 1));
    const pid_t child = ForkChild([] { return 0; });
    ASSERT_EQ(WaitChild(child), 0);
    EXPECT_EQ(ProcessToken(child), 0u);
    // The process id fills the upper 32 bits of a token, so id 1234 would give 1234 << 32.
    EXPECT_FALSE(TokenAlive(static_cast<std::uint64_t>(child) << 32));
}

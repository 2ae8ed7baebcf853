// Registered window messages and the broadcast to top-level windows.
#include "platform/ui/registered_messages.h"

#include <gtest/gtest.h>

#include "platform/ui/tests/ui_test_util.h"

namespace orva::ui::test {
namespace {

// Checks that names map to stable message numbers and that a broadcast reaches top-level windows
// but not their children. Registering the same name again returns the first number, and the number
// leads back to the name. A broadcast is posted, so windows see it only when this thread
// dispatches its queue. It also goes into a log shared across calls.
TEST(RegisteredMessagesTest, OneNumberPerNameFromTheRegisteredRange) {
    const UINT a = RegisterWindowMessage("Orva.Test.Registered.A");
    const UINT b = RegisterWindowMessage("Orva.Test.Registered.B");
    EXPECT_GE(a, kFirstRegisteredMessage);
    EXPECT_GE(b, kFirstRegisteredMessage);
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterWindowMessage("Orva.Test.Registered.A"), a);
    EXPECT_EQ(RegisteredMessageName(b), "Orva.Test.Registered.B");
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    EXPECT_EQ(RegisteredMessageName(WM_APP), "");
}

TEST(RegisteredMessagesTest, BroadcastPostsToTopLevelWindowsOnlyAndIsLogged) {
    const UINT message = RegisterWindowMessage("Orva.Test.Registered.Broadcast");
    RecordingWindow top;
    ASSERT_TRUE(top.Create());
    RecordingWindow child;
    CreateParams p;
    p.parent = top.GetHwnd();
    p.style = WS_CHILD;
    ASSERT_TRUE(child.CreateEx(p));
    // Entries from earlier broadcasts would spoil the exact count checked below.
    ClearBroadcastLog();

    // Other top-level windows may receive it too, so the count is only a minimum.
    EXPECT_GE(PostToTopLevelWindows(message, 28, 0), 1);
    MSG msg{};
    while (PeekMessage(msg, true)) {
        DispatchMessage(msg);
    }
    EXPECT_EQ(top.Params(message), std::vector<WPARAM>{28});
    EXPECT_TRUE(child.Params(message).empty());

    const auto log = BroadcastLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, message);
    EXPECT_EQ(log[0].wParam, 28u);
    EXPECT_EQ(log[0].lParam, 0);
    ClearBroadcastLog();
    EXPECT_TRUE(BroadcastLog().empty());
    child.DestroyWindow();
    top.DestroyWindow();
}

}  // namespace
}  // namespace orva::ui::test

/*
 * Checks the bounded line buffer and the small printf-like formatter that fills it. The buffer is
 * driven directly, while the formatter is reached through a variadic helper that hands back a
 * string. Cut-off length, literal copying and null input can then be compared as plain text.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "childdriver/log/line_buffer.h"
#include "childdriver/log/message_format.h"

using CV::LineBuffer;

namespace {

// Returns an owning string, so the text outlives the local buffer.
std::string Message(const char* format, ...) {
    LineBuffer out;
    std::va_list args;
    va_start(args, format);
    CV::AppendMessage(out, format, args);
    va_end(args);
    return std::string(out.view());
}

}  // namespace

TEST(LineBuffer, CutsAtItsCapacityAndStaysTerminated) {
    LineBuffer line;
    const std::string long1(700, 'a');
    line.Append("%s", long1.c_str());
    line.Append("%s", long1.c_str());
    // One position stays reserved for the terminating zero.
    EXPECT_EQ(line.size(), LineBuffer::kCapacity - 1);
    EXPECT_EQ(std::string(line.c_str()).size(), LineBuffer::kCapacity - 1);

    line.AppendText("more");
    line.AppendChar('!');
    line.Append("%d", 5);
    EXPECT_EQ(line.size(), LineBuffer::kCapacity - 1);

    LineBuffer text;
    text.AppendText(std::string(2000, 'b'));
    EXPECT_EQ(text.size(), LineBuffer::kCapacity - 1);
}

TEST(MessageFormat, FourConversionsAndEverythingElseCopied) {
    // Here %l is a whole conversion taking an unsigned 64-bit argument, not a printf length
    // modifier.
    EXPECT_EQ(Message("exposure %l ns", 12345678901234ull), "exposure 12345678901234 ns");
    EXPECT_EQ(Message("%d/%d", -5, 2147483647), "-5/2147483647");
    EXPECT_EQ(Message("[%c]", 'Q'), "[Q]");
    // Percent signs inside an argument are data and are not scanned again.
    EXPECT_EQ(Message("id %s!", "cam%n%s"), "id cam%n%s!");
    EXPECT_EQ(Message("%s", static_cast<const char*>(nullptr)), "(null)");
    // Other conversions are not conversions: copied, no argument taken.
    EXPECT_EQ(Message("%x %u %% %d", 7), "%x %u %% 7");
    EXPECT_EQ(Message("trailing %"), "trailing %");
    EXPECT_EQ(Message(nullptr), "");
    EXPECT_EQ(Message("Another process has this camera open."),
              "Another process has this camera open.");
}

TEST(MessageFormat, LongTextIsCut) {
    const std::string big(3000, 'z');
    EXPECT_EQ(Message("%s%s", big.c_str(), big.c_str()).size(), LineBuffer::kCapacity - 1);
}

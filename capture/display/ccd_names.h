// The CCD model names, looked up by the CCD code the camera reports, with the
// result record of the library's text operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace orva::capture {

// Result codes of the library's text operations.
inline constexpr int kErrSuccess = 0;
inline constexpr int kErrBufferTooSmall = -2;
inline constexpr int kErrOutOfRange = -6;
inline constexpr int kErrSocket = -600;

// The result record of an operation: built from its signed result code. The
// code -600 stands for a socket error, whose number is then the system's last
// socket error (errno); every other code is a library code.
class CErrorInfo {
public:
    explicit CErrorInfo(int code);
    CErrorInfo(CErrorInfo&&) noexcept = default;
    CErrorInfo& operator=(CErrorInfo&&) noexcept = default;

    bool Failed() const { return failed_; }
    int Code() const { return code_; }
    bool IsSocketError() const { return socketError_; }
    int SocketErrorNumber() const { return socketErrorNumber_; }
    // The text attached to the record; null when there is none.
    const char* Text() const { return text_.get(); }
    void SetText(std::string_view text);

private:
    bool failed_;
    int code_;
    bool socketError_;
    int socketErrorNumber_;
    std::unique_ptr<char[]> text_;
};

// The CCD name of a code; empty past the names this build knows.
std::string_view CcdName(std::uint32_t code);

// Copies the CCD name of index with its terminator into buffer: -6 for an
// index outside the table (negative or past its end), -2 when length is not
// greater than the name's length (nothing written), else 0.
CErrorInfo LookupText(char* buffer, int length, int index);

}  // namespace orva::capture

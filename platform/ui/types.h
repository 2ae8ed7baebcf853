// Basic types of the UI framework: window handles, message words, points,
// rectangles and the message record, plus the export attribute of the
// library (libOrvaUi.so is shared so that every library of a process sees
// the same UI threads, windows and host).
#pragma once

#include <cstdint>
#include <string>

#define ORVA_UI_API __attribute__((visibility("default")))

namespace orva::ui {

using UINT = std::uint32_t;
using DWORD = std::uint32_t;
// Window handles are 32-bit tokens from the process's window table. A value
// is never handed out twice, so a stale handle names no window.
using HWND = std::uint32_t;
// Message parameters are pointer-sized: a posted record's address fits.
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;
// Thread ids of UI threads: process-unique, never reused.
using ThreadId = std::uint32_t;

constexpr WPARAM MakeWParam(UINT low, UINT high) {
    return static_cast<WPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
constexpr LPARAM MakeLParam(int low, int high) {
    return static_cast<LPARAM>(
        static_cast<std::uint32_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}
constexpr UINT LoWord(std::uintptr_t v) { return static_cast<UINT>(v & 0xFFFFu); }
constexpr UINT HiWord(std::uintptr_t v) { return static_cast<UINT>((v >> 16) & 0xFFFFu); }
// Signed coordinates packed in a message parameter.
constexpr int GetXParam(LPARAM v) { return static_cast<std::int16_t>(v & 0xFFFF); }
constexpr int GetYParam(LPARAM v) { return static_cast<std::int16_t>((v >> 16) & 0xFFFF); }

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A message as the queues hold it. `time` is the tick count when it was queued.
struct MSG {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::uint32_t time = 0;
};

// A font as a window or template names it: face name, height in points, weight
// (400 normal, 700 bold).
struct FontDesc {
    std::string name = "MS Sans Serif";
    int height = 8;
    int weight = 400;
    friend bool operator==(const FontDesc&, const FontDesc&) = default;
};

// Header of every WM_NOTIFY record.
struct NMHDR {
    HWND hwndFrom = 0;
    UINT idFrom = 0;
    UINT code = 0;
};

}  // namespace orva::ui

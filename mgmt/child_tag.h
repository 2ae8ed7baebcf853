// The child numbers and how the layer marks camera identifiers, settings
// records and frames with them.
#pragma once

#include <cstdint>

namespace orva::mgmt {

// A child's number is its identity throughout the layer.
enum ChildNumber : std::uint32_t {
    kNoChild = 0,
    kFireWireChild = 1,
    kEmChild = 2,
    kUsbChild = 3,
};
inline constexpr std::uint32_t kChildCount = 3;

// Camera identifiers: the child's number in the top four bits, the child's
// own identifier in the low 28.
inline constexpr std::uint32_t kCameraTagMask = 0xF0000000u;
inline constexpr std::uint32_t kCameraTagShift = 28;

constexpr std::uint32_t CameraTag(std::uint32_t child) { return child << kCameraTagShift; }

// The child a tagged identifier names; kNoChild for any other tag.
constexpr std::uint32_t ChildOfCameraId(std::uint32_t cameraId) {
    const std::uint32_t child = (cameraId & kCameraTagMask) >> kCameraTagShift;
    return child >= kFireWireChild && child <= kUsbChild ? child : kNoChild;
}

// Settings stamp: 0x1BEE0000, 0x2BEE0000, 0x3BEE0000 in the record's last word.
inline constexpr std::uint32_t kStampBase = 0x0BEE0000u;

constexpr std::uint32_t SettingsStamp(std::uint32_t child) { return CameraTag(child) | kStampBase; }

// The child a settings record goes to: the stamp's top four bits name the EM
// or the USB child; anything else (a record never read through the layer
// included) goes to the FireWire child.
constexpr std::uint32_t ChildOfStamp(std::uint32_t stamp) {
    const std::uint32_t child = stamp >> kCameraTagShift;
    return child == kEmChild || child == kUsbChild ? child : kFireWireChild;
}

// A frame record names the child that filled it in driverIndex; only the USB
// child's frames leave the FireWire child.
constexpr std::uint32_t ChildOfFrameIndex(std::uint32_t driverIndex) {
    return driverIndex == kUsbChild ? kUsbChild : kFireWireChild;
}

}  // namespace orva::mgmt

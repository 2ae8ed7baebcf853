// The data that describes one simulated EM camera: identity and ROM layout,
// CCD geometry, the values its commands answer and accept, and its stream.
// Everything here is data; the camera (camera.h) reads it once when built.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/fw1394/types.h"

namespace orva::sim::emcam {

// The maker's company id, shared with the FireWire child and the other cameras.
inline constexpr std::uint32_t kMakerCompanyId = ORVA_FW_COMPANY_ID;
// Unit directory of the EM cameras: spec id and software version.
inline constexpr std::uint32_t kEmUnitSpecId = 0x00A02D;
inline constexpr std::uint32_t kEmUnitSwVersion = 0x010001;
// Where the command registers sit when the ROM does not say (offset low).
inline constexpr std::uint32_t kDefaultCommandBase = 0xF000;
// The key of the unit-dependent directory entry that holds the command base.
inline constexpr std::uint8_t kCommandBaseKey = 0x40;

// One readout speed: the entry the speed-table commands answer.
struct SpeedEntry {
    std::uint8_t port = 0;
    std::uint16_t pixelTime = 100;  // the camera's unit (ns)
    std::uint8_t bits = 16;
    std::uint8_t maxGain = 3;  // highest gain index of the entry
};

// One general-purpose I/O port.
struct IoPort {
    std::uint16_t address = 0;
    std::uint8_t bitDepth = 1;
    std::uint16_t directionAttribute = 2;
    std::uint16_t direction = 1;
    std::uint16_t type = 0;  // 0 TTL, 1 DAC
    std::uint16_t minState = 0;
    std::uint16_t maxState = 1;
    std::uint16_t state = 0;
};

// One entry of the bridge's own register table (bridge packets other than
// the driver's transfer commands): type and address, and the data answered.
struct BridgeEntry {
    std::uint8_t type = 0;
    std::uint8_t address = 0;
    std::vector<std::uint8_t> data;
};

struct EmCameraDescription {
    // --- identity and configuration ROM -----------------------------------------
    std::uint32_t companyId = kMakerCompanyId;  // node vendor id
    std::uint64_t chipId = 0x0000000001ull;     // 40 bits, low part of the unique id
    std::uint32_t unitSpecId = kEmUnitSpecId;
    std::uint32_t unitSwVersion = kEmUnitSwVersion;
    bool unitDependentDirectory = true;  // false: no directory, registers at kDefaultCommandBase
    bool commandBaseEntry = true;        // false: directory without key 0x40, default base
    std::uint32_t commandBase = 0xF100;  // offset low of the command registers (24 bits)
    bool servedByKernelDriver = true;    // FireAPI and its driver leave the node alone
    fw1394::Speed speed = fw1394::Speed::S400;

    // --- CCD ------------------------------------------------------------------------
    std::uint16_t serialSize = 64;    // image columns
    std::uint16_t parallelSize = 48;  // image rows
    std::uint16_t prescan = 0, postscan = 0, premask = 0, postmask = 0;
    std::string chipName = "EMX-64";  // at most 15 characters answered
    std::uint8_t coolingMode = 0;
    std::uint8_t frameTransfer = 0;
    std::uint8_t mpp = 1;
    std::uint16_t fullWellKilo = 180;  // full well / 1000
    std::uint16_t preampDelay = 2;
    std::uint16_t preflash = 0;
    std::uint16_t serialNumber = 1234;
    std::uint8_t summingWell = 0;
    std::int16_t tempUpper = 2500, tempLower = -8000;  // set-point limits, 1/100 degree
    std::uint16_t parallelPitch = 16, parallelPixel = 16, serialPitch = 16, serialPixel = 16;
    std::uint8_t firmwareMajor = 8, firmwareMinor = 3;
    std::array<std::uint8_t, 8> capabilities = {0xD9, 0x03, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    std::uint16_t controlMemory = 4096;
    std::array<std::uint8_t, 10> statusBlock = {0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02};

    // --- values the commands read and set -------------------------------------------
    std::int16_t temperature = -6000;
    std::int16_t setPoint = -6000;
    std::int16_t adcOffset = 100, adcMin = 0, adcMax = 4095;
    std::uint16_t emGain = 1, emGainMax = 1000;
    std::uint8_t readoutPorts = 2;
    std::uint16_t selectedPort = 0;
    std::vector<SpeedEntry> speeds = {SpeedEntry{0, 100, 16, 3}, SpeedEntry{0, 200, 14, 2},
                                      SpeedEntry{1, 1000, 16, 1}};
    std::uint8_t speedIndex = 0;
    std::uint8_t gainIndex = 1;
    std::uint16_t openDelay = 10, closeDelay = 20;
    std::vector<std::uint16_t> exposureResolutions = {1, 1000};  // count = size
    std::uint16_t minExposure = 1;
    std::uint16_t sequenceExposureTime = 0;
    std::uint16_t pixelTime = 100;  // the value 0x2A last set
    std::vector<IoPort> ports = {IoPort{0, 1, 2, 1, 0, 0, 1, 0},
                                 IoPort{1, 12, 1, 1, 1, 0, 5000, 0}};
    std::string serialText = "EMX-0001";
    std::string firmwareText = "EMFW 8.3";
    std::string debugPrefix = "dbg:";  // the debug command answers this and the text
    std::vector<BridgeEntry> bridgeTable = {BridgeEntry{2, 5, {1, 2, 3, 4}},
                                            BridgeEntry{9, 1, {0x10, 0x20}}};

    // --- console ------------------------------------------------------------------------
    std::string consoleText = "bridge console ready\n";
    std::uint32_t consoleSize = 0;  // 0: the text's length; larger sizes read zeros past it

    // --- stream ------------------------------------------------------------------------
    std::uint32_t packetSize = 4088;          // P, a multiple of 4, at most 4088
    bool dualChannel = false;                 // two consecutive channels
    std::uint8_t firstChannel = 0;            // the lowest channel the camera tries to claim
    std::uint32_t exposureCyclesPerUnit = 1;  // bus cycles a unit of exposure waits
    std::uint64_t replyDelayMicros = 0;       // reply delay on the process clock
};

}  // namespace orva::sim::emcam

// Writes the seed corpus of the display pipeline fuzz target: one frame of
// each format the application feeds, whole, with a few parameter sets.
// Run by hand: display_pipeline_seeds <corpus folder>.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "capture/display/image_format.h"

// Writes files seed0 to seed7 into an existing folder, replacing files of the same names. A file
// that can't be opened ends the run with 1 and leaves the earlier seeds in place.
int main(int argc, char** argv) {
    if (argc != 2) return 1;
    struct Seed {
        std::uint8_t format, width, height, depth, settings;
    };
    const Seed seeds[] = {{2, 16, 8, 8, 0},  {3, 16, 8, 12, 1}, {4, 17, 9, 8, 2},  {5, 16, 8, 12, 3},
                          {10, 8, 4, 16, 4}, {11, 8, 4, 8, 5},  {4, 16, 8, 8, 6}, {2, 16, 8, 8, 7}};
    int n = 0;
    for (const Seed& s : seeds) {
        // These 14 bytes must keep the order in which the fuzz target reads its header; a byte
        // added or moved here shifts every later setting and the pixels.
        std::vector<std::uint8_t> bytes = {s.format, s.width, s.height, s.depth, s.settings,
                                           static_cast<std::uint8_t>(s.settings % 4 + 1),
                                           static_cast<std::uint8_t>(s.settings % 5),
                                           static_cast<std::uint8_t>(s.settings),
                                           100,
                                           static_cast<std::uint8_t>(s.settings),
                                           static_cast<std::uint8_t>(s.settings),
                                           static_cast<std::uint8_t>(s.settings * 9),
                                           static_cast<std::uint8_t>(s.settings),
                                           static_cast<std::uint8_t>(s.settings * 3)};
        // Repeats the target's mapping of the size bytes, so the pixels fill the frame it will
        // build: a width byte of 16 becomes 17 pixels. Without the same mapping the seed would not
        // match its frame's size.
        const std::uint32_t image = orva::capture::CalcImageSize(s.format, s.width % 48 + 1,
                                                                 s.height % 48 + 1);
        for (std::uint32_t i = 0; i < image; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37));
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return 1;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return 0;
}

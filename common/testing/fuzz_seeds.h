// Writes the seed corpus of a fuzz target: each seed program calls WriteSeed
// for every input it makes, into the folder named on its command line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

namespace orva::testing {

inline std::filesystem::path SeedFolder(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argc > 0 ? argv[0] : "seeds");
        std::exit(2);
    }
    std::filesystem::create_directories(argv[1]);
    return argv[1];
}

inline void WriteSeed(const std::filesystem::path& folder, const std::string& name,
                      std::span<const std::uint8_t> bytes) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
        std::exit(1);
    }
}

}  // namespace orva::testing

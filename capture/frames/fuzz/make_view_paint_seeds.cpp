// Writes the seed corpus of the view paint fuzz target: still frames of the
// formats a view shows, with the output left alone and with each field a
// host may rewrite. Run by hand: make_view_paint_seeds <corpus folder>.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    struct Seed {
        std::uint8_t format, width, height, depth, mode, bytesPerPixel;
    };
    // format index into {2, 3, 4, 5, 10, 11}; width and height are value + 1.
    const Seed seeds[] = {{0, 40, 30, 0, 0, 1}, {0, 40, 30, 0, 1, 1}, {0, 40, 30, 0, 2, 1},
                          {2, 31, 23, 0, 0, 1}, {5, 15, 11, 0, 4, 4}, {1, 20, 10, 2, 8, 2},
                          {0, 63, 63, 0, 3, 1}};
    int n = 0;
    for (const Seed& s : seeds) {
        std::vector<std::uint8_t> bytes = {s.format, s.width, s.height, s.depth, s.mode, 0, 2, 0,
                                           1,        2,       9,        4,       7,      5, 1, 20};
        const int pixels = (s.width + 1) * (s.height + 1) * s.bytesPerPixel;
        for (int i = 0; i < pixels; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37));
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return 1;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return 0;
}

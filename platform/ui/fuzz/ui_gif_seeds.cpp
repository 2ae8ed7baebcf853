// Writes the seed corpus of the GIF decoder's fuzz target: pictures made with
// giflib's encoder (two frames with delays and looping; a partial frame with
// transparency and each disposal; an interlaced frame) and a cut one.
#include <cstdint>
#include <vector>

#include "common/testing/fuzz_seeds.h"
#include "platform/ui/tests/gif_maker.h"

using orva::ui::test::GifMakerFrame;
using orva::ui::test::MakeGif;
using orva::ui::test::SolidFrame;

int main(int argc, char** argv) {
    const auto folder = orva::testing::SeedFolder(argc, argv);
    const auto twoFrames = MakeGif(8, 6, {SolidFrame(8, 6, 1, 10), SolidFrame(8, 6, 3, 20)}, true);
    orva::testing::WriteSeed(folder, "two_frames.gif", twoFrames);
    std::vector<std::uint8_t> cut(twoFrames.begin(),
                                  twoFrames.begin() + static_cast<long>(twoFrames.size() / 2));
    orva::testing::WriteSeed(folder, "cut.gif", cut);
    for (int disposal : {DISPOSE_DO_NOT, DISPOSE_BACKGROUND, DISPOSE_PREVIOUS}) {
        const GifMakerFrame patch = orva::ui::test::PatchFrame(disposal);
        orva::testing::WriteSeed(folder, "disposal_" + std::to_string(disposal) + ".gif",
                                 MakeGif(4, 3, {SolidFrame(4, 3, 1, 10), patch, patch}, false));
    }
    GifMakerFrame interlaced = SolidFrame(3, 10, 2, 0);
    interlaced.interlace = true;
    orva::testing::WriteSeed(folder, "interlaced.gif", MakeGif(3, 10, {interlaced}, false));
    return 0;
}

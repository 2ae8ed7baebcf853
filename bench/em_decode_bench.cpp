// The EM library's pixel-stream decoding and unravelling of one 2048 x 2048
// frame, as one region and as eight side-by-side regions binned 2 x 2,
// beside memcpy of the same bytes. The camera is the simulated one behind the
// EM kernel driver; each setup generates and sends its script once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_pairs.h"
#include "emlib/core/tests/core_host.h"

namespace {

using orva::emlib::testing::CoreHost;

constexpr u16 kSide = 2048;

// The name is also the key by which Rig::Use tells setups apart, so two layouts must not share
// one.
struct Layout {
    const char* name;
    std::vector<rgn_type> regions;
};

Layout OneRegion() { return {"one_region", {{0, kSide - 1, 1, 0, kSide - 1, 1}}}; }
// Vertical strips of 256 columns that tile the full width: i = 0 covers columns 0 to 255, i = 7
// covers 1792 to 2047. Binned 2 x 2, each strip yields 128 x 1024 = 131072 pixels.
Layout EightBinned() {
    Layout l{"eight_binned", {}};
    for (u16 i = 0; i < 8; ++i)
        l.regions.push_back(
            {static_cast<u16>(i * 256), static_cast<u16>(i * 256 + 255), 2, 0, kSide - 1, 2});
    return l;
}

class Rig {
public:
    Rig() : host_({Description()}) {}
    static orva::sim::emcam::EmCameraDescription Description() {
        orva::sim::emcam::EmCameraDescription d;
        d.serialSize = kSide;
        d.parallelSize = kSide;
        return d;
    }
    bool Open() {
        char name[] = "CvEMFWCam00";
        return pl_kelbo_init() == 1 && pl_cam_open(name, &h_, 0) == 1 && pl_exp_init_seq() == 1;
    }
    void Close() {
        pl_exp_uninit_seq();
        pl_cam_close(h_);
        pl_kelbo_uninit();
    }
    // Makes layout the camera's current setup, with images and a stream for it.
    bool Use(const Layout& layout) {
        // Benchmark bodies call Use on every run. Once the layout is current this costs one string
        // comparison, so setup time stays out of all runs but the first after a switch.
        if (current_ == layout.name) return true;
        u32 size = 0;
        if (pl_exp_setup_seq(h_, 1, static_cast<u16>(layout.regions.size()),
                             const_cast<rgn_type*>(layout.regions.data()), 0, 100, &size) == 0)
            return false;
        // The size comes back in bytes and the stream holds 16-bit pixels, hence the halving. No
        // exposure is started: the decoder works on this constant fill.
        stream_.assign(size / 2, 0x1234);
        images_.clear();
        pointers_.clear();
        // An equal share per region, which holds only while all regions of a layout have the same
        // binned size.
        const std::size_t each = size / 2 / layout.regions.size();
        for (std::size_t i = 0; i < layout.regions.size(); ++i) images_.emplace_back(each);
        for (auto& image : images_) pointers_.push_back(image.data());
        regions_ = layout.regions;
        current_ = layout.name;
        return true;
    }
    // Takes no region list, unlike Unravel, so it depends on the setup that Use last made on this
    // handle.
    bool Decode() { return pm_decode_pixel_stream(h_, stream_.data(), pointers_.data()) == 1; }
    bool Unravel() {
        return pl_exp_unravel(h_, 0xFFFF, stream_.data(), static_cast<u16>(regions_.size()),
                              regions_.data(), pointers_.data()) == 1;
    }
    // Moves the whole stream in consecutive, equal pieces without reordering pixels. With eight
    // regions, image 1 is filled from pixel 131072 onwards; with one region the first memcpy does
    // it all.
    void Copy() {
        std::memcpy(pointers_[0], stream_.data(), stream_.size() * 2 / images_.size());
        for (std::size_t i = 1; i < images_.size(); ++i)
            std::memcpy(pointers_[i], stream_.data() + i * images_[i].size(),
                        images_[i].size() * 2);
        benchmark::DoNotOptimize(pointers_.data());
    }
    std::size_t StreamBytes() const { return stream_.size() * 2; }

private:
    CoreHost host_;
    i16 h_ = -1;
    std::string current_;
    std::vector<u16> stream_;
    std::vector<std::vector<u16>> images_;
    std::vector<u16*> pointers_;
    std::vector<rgn_type> regions_;
};

}  // namespace

int main(int argc, char** argv) {
    // This program's shared objects stay apart from other programs'.
    const auto& space = orva::emlib::testing::TestNamespace();
    (void)space;
    Rig rig;
    if (!rig.Open()) {
        std::fprintf(stderr, "the simulated EM camera did not open\n");
        return 1;
    }
    bool failed = false;
    // Use runs here to check each setup and learn its stream size. The lambdas copy the layout
    // because this list is gone when RunPairs calls them; rig and failed outlive that call and are
    // held by reference.
    for (const Layout& layout : {OneRegion(), EightBinned()}) {
        if (!rig.Use(layout)) {
            std::fprintf(stderr, "setup of %s failed: %d\n", layout.name, pl_error_code());
            return 1;
        }
        const double megabytes = static_cast<double>(rig.StreamBytes()) / 1e6;
        const std::string decode = std::string("EmDecode/") + layout.name;
        const std::string unravel = std::string("EmUnravel/") + layout.name;
        bench::Pair(
            decode, [&rig, &failed, layout] { failed |= !rig.Use(layout) || !rig.Decode(); },
            [&rig, layout] {
                // The peer selects the layout too, since another layout's benchmark may have run
                // just before it.
                rig.Use(layout);
                rig.Copy();
            });
        bench::Pair(
            unravel, [&rig, &failed, layout] { failed |= !rig.Use(layout) || !rig.Unravel(); },
            [&rig, layout] {
                rig.Use(layout);
                rig.Copy();
            });
        bench::Megabytes(decode, megabytes);
        bench::Megabytes(unravel, megabytes);
    }
    bench::RunPairs(argc, argv);
    rig.Close();
    // Failures are gathered over all runs and turn into the exit code only here, after the
    // results.
    if (failed) {
        std::fprintf(stderr, "a decode or unravel was refused\n");
        return 1;
    }
    return 0;
}

// The pixels of one image of an image buffer, as the test suites read them.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "emlib/cvemcam.h"

namespace orva::emlib::testing {

inline std::vector<u16> ImagePixels(i16 hbuf, i16 exposure, i16 image) {
    i16 himg = 0, rows = 0, columns = 0;
    void* pixels = nullptr;
    EXPECT_EQ(pl_buf_get_img_handle(hbuf, exposure, image, &himg), 1);
    EXPECT_EQ(pl_buf_get_img_ptr(himg, &pixels), 1);
    EXPECT_EQ(pl_buf_get_img_size(himg, &rows, &columns), 1);
    const auto* p = static_cast<const u16*>(pixels);
    return std::vector<u16>(p, p + rows * columns);
}

}  // namespace orva::emlib::testing

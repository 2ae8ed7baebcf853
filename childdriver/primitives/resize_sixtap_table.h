// The sampled kernel the six-tap weights are read from: entry k holds the
// Lanczos-3 kernel at k / 100 (k = 0 to 300), entry 301 is 0.
#pragma once

inline constexpr int kPrimSixTapTableSize = 302;
extern const float prim_resize_sixtap_kernel_table[kPrimSixTapTableSize];

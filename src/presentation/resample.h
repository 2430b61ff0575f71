// Resampling of 32-bit pixels with all four bytes treated alike, so premultiplied alpha
// survives the scaling (the platform's halftone stretch drops the alpha byte).
#pragma once
#include <cstdint>

// Area-averages the sw x sh image `src` (4 bytes per pixel, rows without gaps) into the
// dw x dh image `dst`: each destination pixel is the mean of the source area it covers.
// Returns 0, or -1 when a size is not positive or the work memory cannot be had.
int resample(const uint8_t *src, int sw, int sh, uint8_t *dst, int dw, int dh);

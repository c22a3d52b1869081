#pragma once
// Unfiltering of inflated 8-bit RGB and RGBA PNG rows straight into 32-bit pixels; private to
// map_canvas. The same code is built for the baseline CPU and for wider instruction sets, and
// the decode takes the fastest one this CPU runs.

#include <QtGlobal>
#include <cstddef>
#include <span>

class QByteArray;
class QImage;

namespace kelvaro {

// Rows as they come out of the inflater, each a filter type byte and then its pixels, and
// the image they are unfiltered into.
struct PixelRows {
    const uchar* raw = nullptr;  // must stay readable for 16 bytes past its last row
    size_t raw_stride = 0;       // 1 + width * channels
    int width = 0;               // at most kMaxPixelRowWidth
    int height = 0;
    int channels = 3;      // 3 (RGB) or 4 (RGBA)
    uchar* out = nullptr;  // rows of QRgb; RGB pixels get alpha 255
    qsizetype out_stride = 0;
};

constexpr int kMaxPixelRowWidth = 4096;

// Unfilters every row into `out`; false at a filter type that does not exist.
using PixelUnfilter = bool (*)(const PixelRows& rows);

struct PixelUnfilterKernel {
    const char* name;
    PixelUnfilter run;
};

// The kernels this CPU runs, fastest first; empty where QRgb is not B, G, R, A in memory.
std::span<const PixelUnfilterKernel> pixel_unfilter_kernels();

// decode_plain_png() (png_tile.h) with RGB and RGBA rows unfiltered by `unfilter`, so every
// kernel can be held to Qt's decode; nullptr: row by row without a kernel.
QImage decode_plain_png(const QByteArray& body, PixelUnfilter unfilter);

}  // namespace kelvaro

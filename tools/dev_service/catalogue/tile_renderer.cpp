#include "catalogue/tile_renderer.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRgb>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kelvaro::dev {

namespace {

constexpr int kTile = 256;
constexpr int kMaxZoom = 22;

double lattice(qint64 ix, qint64 iy, int octave) {
    // SplitMix-style integer hash: stable across runs and platforms.
    auto h = quint64(ix) * 0x9E3779B97F4A7C15ull ^ quint64(iy) * 0xC2B2AE3D27D4EB4Full ^
             quint64(octave) * 0x165667B19E3779F9ull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return double(h >> 11) / double(1ull << 53);
}

double smooth(double t) {
    return t * t * (3.0 - 2.0 * t);
}

double value_noise(double u, double v, int octave) {
    const double fu = std::floor(u), fv = std::floor(v);
    const auto ix = qint64(fu), iy = qint64(fv);
    const double tu = smooth(u - fu), tv = smooth(v - fv);
    const double a = lattice(ix, iy, octave), b = lattice(ix + 1, iy, octave);
    const double c = lattice(ix, iy + 1, octave), d = lattice(ix + 1, iy + 1, octave);
    return (a + (b - a) * tu) + ((c + (d - c) * tu) - (a + (b - a) * tu)) * tv;
}

// Height in 0..1 at a world position given in tile units of zoom `z`. Octaves are fixed in
// world terms (period 2^(z-k) tiles), so zooming in keeps the same hills and adds detail.
double height(double tx, double ty, int z) {
    double sum = 0.0, weight = 0.0, amplitude = 1.0;
    // Start with features a few tiles wide and stop once they are finer than ~8 pixels.
    for (int k = 0; k < 7; ++k) {
        const double scale = std::ldexp(1.0, k - 2);  // cells per tile
        const int octave = z + k;                     // same world frequency across zooms
        sum += amplitude * value_noise(tx * scale, ty * scale, octave);
        weight += amplitude;
        amplitude *= 0.5;
    }
    return sum / weight;
}

struct Rgb {
    double r, g, b;
};

Rgb terrain(double h) {
    // Sage lowland, olive slope, sand ridge: quiet enough that trails drawn on top stand out.
    struct Stop {
        double at;
        Rgb colour;
    };
    static constexpr Stop stops[] = {{0.0, {178, 196, 170}},
                                     {0.40, {196, 205, 168}},
                                     {0.62, {214, 209, 174}},
                                     {1.0, {226, 214, 188}}};
    for (int i = 1; i < 4; ++i) {
        if (h <= stops[i].at) {
            const double t = (h - stops[i - 1].at) / (stops[i].at - stops[i - 1].at);
            const Rgb& a = stops[i - 1].colour;
            const Rgb& b = stops[i].colour;
            return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
        }
    }
    return stops[3].colour;
}

int channel(double value) {
    return std::clamp(int(std::lround(value)), 0, 255);
}

}  // namespace

TileRenderer::TileRenderer(int cached_tiles) : cache_(cached_tiles) {}

std::optional<QByteArray> TileRenderer::png(int z, qint64 x, qint64 y) {
    if (z < 0 || z > kMaxZoom) return std::nullopt;
    const qint64 count = qint64(1) << z;
    if (x < 0 || y < 0 || x >= count || y >= count) return std::nullopt;
    const QString key = QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y);
    if (const QByteArray* hit = cache_.object(key)) return *hit;
    auto* bytes = new QByteArray(render(z, x, y));
    const QByteArray out = *bytes;
    cache_.insert(key, bytes);
    return out;
}

QByteArray TileRenderer::render(int z, qint64 x, qint64 y) {
    QImage image(kTile, kTile, QImage::Format_RGB32);
    // Heights on a coarse lattice, interpolated per pixel: the wash has no fine detail to lose.
    constexpr int kStep = 4;
    constexpr int kSamples = kTile / kStep + 1;
    double heights[kSamples][kSamples];
    for (int j = 0; j < kSamples; ++j) {
        for (int i = 0; i < kSamples; ++i) {
            heights[j][i] = height(double(x) + double(i * kStep) / kTile,
                                   double(y) + double(j * kStep) / kTile, z);
        }
    }
    // One row and column beyond the tile, so contours and shading see their right and lower
    // neighbours and match the next tile's first pixels.
    constexpr int kSpan = kTile + 1;
    std::vector<double> field(std::size_t(kSpan) * kSpan);
    for (int py = 0; py < kSpan; ++py) {
        const int j = std::min(py / kStep, kSamples - 2);
        const double tv = double(py - j * kStep) / kStep;
        for (int px = 0; px < kSpan; ++px) {
            const int i = std::min(px / kStep, kSamples - 2);
            const double tu = double(px - i * kStep) / kStep;
            const double top = heights[j][i] + (heights[j][i + 1] - heights[j][i]) * tu;
            const double bottom =
                heights[j + 1][i] + (heights[j + 1][i + 1] - heights[j + 1][i]) * tu;
            field[std::size_t(py) * kSpan + px] = top + (bottom - top) * tv;
        }
    }
    constexpr double kBands = 14.0;
    for (int py = 0; py < kTile; ++py) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(py));
        for (int px = 0; px < kTile; ++px) {
            const double h = field[std::size_t(py) * kSpan + px];
            const double right = field[std::size_t(py) * kSpan + px + 1];
            const double below = field[std::size_t(py + 1) * kSpan + px];
            const Rgb colour = terrain(h);
            // Soft light from the north-west gives the wash some relief.
            double shade = std::clamp(1.0 + (h - right + h - below) * 35.0, 0.9, 1.08);
            // A contour where the band changes towards a neighbour: one pixel wide everywhere.
            const double band = std::floor(h * kBands);
            if (band != std::floor(right * kBands) || band != std::floor(below * kBands)) {
                shade /= 1.12;
            }
            line[px] = qRgb(channel(colour.r * shade), channel(colour.g * shade),
                            channel(colour.b * shade));
        }
    }
    QPainter painter(&image);
    painter.setPen(QColor(90, 100, 90, 40));
    painter.drawLine(0, 0, kTile - 1, 0);
    painter.drawLine(0, 0, 0, kTile - 1);
    painter.setPen(QColor(90, 100, 90, 22));
    painter.drawLine(kTile / 2, 0, kTile / 2, kTile - 1);
    painter.drawLine(0, kTile / 2, kTile - 1, kTile / 2);
    painter.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Light compression: encoding dominates the cost of a tile, and the bytes stay on loopback.
    image.save(&buffer, "PNG", 80);
    return bytes;
}

}  // namespace kelvaro::dev

// The map's own PNG decode against Qt's decode of the same bytes: every tile kind the servers
// send, the tiles of the test server and of the stand-in, and damaged files of every sort.

#include "map_canvas/png_tile.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>

#include "catalogue/tile_renderer.h"
#include "map_canvas/png_unfilter.h"
#include "map_canvas/tile_cache.h"
#include "support/tile_server.h"

using namespace kelvaro;

namespace {

// Qt's answer for a file: its decode in the format tiles are drawn in, or null.
QImage qt_decode(const QByteArray& body) {
    QImage image;
    if (!image.loadFromData(body)) return {};
    return drawable_tile(std::move(image));
}

QByteArray encode(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Smooth ramps, flat runs and noise, so the encoder picks every row filter somewhere.
QImage picture(QSize size, QImage::Format format) {
    QRandomGenerator random(11);
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const bool noisy = (y / 8) % 3 == 0;
            const int n = noisy ? int(random.bounded(256)) : 0;
            const int alpha = (x * 7 + y) % 5 == 0 ? 0 : 128 + (x + y) % 128;
            image.setPixel(x, y, qRgba((x * 3 + n) & 255, (y * 5) & 255, (x * y + n) & 255, alpha));
        }
    }
    if (format == QImage::Format_Indexed8 || format == QImage::Format_Mono)
        return image.convertToFormat(format, Qt::ThresholdDither);
    return image.convertToFormat(format);
}

quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= uchar(byte);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray chunk(const char* type, const QByteArray& data) {
    QByteArray typed = QByteArray(type, 4) + data;
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    out += typed;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(typed), crc.data());
    return out + crc;
}

// A hand-made PNG: header, optional palette, `raw` (filter bytes and rows) as one zlib
// stream, and the end chunk.
QByteArray handmade(int width, int height, int depth, int colour, const QByteArray& raw,
                    const QByteArray& palette = {}) {
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = char(depth);
    header[9] = char(colour);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += chunk("IHDR", header);
    if (!palette.isEmpty()) png += chunk("PLTE", palette);
    png += chunk("IDAT", qCompress(raw).mid(4));  // qCompress puts a length before the stream
    return png + chunk("IEND", {});
}

void expect_as_qt(const QByteArray& body, const std::string& what) {
    const QImage expected = qt_decode(body);
    const QImage decoded = decode_tile(body);
    EXPECT_EQ(decoded.isNull(), expected.isNull()) << what;
    EXPECT_EQ(decoded.format(), expected.format()) << what;
    EXPECT_TRUE(decoded == expected) << what;
}

}  // namespace

TEST(PngTile, EveryPlainKindDecodesDirectlyToQtsPixels) {
    const struct {
        const char* name;
        QImage::Format format;
        QSize size;
        bool direct;  // false: the file is left to Qt's decoder
    } rows[] = {
        {"rgb", QImage::Format_RGB32, {256, 256}, true},
        {"rgb, odd width", QImage::Format_RGB32, {37, 5}, true},
        {"rgb, one pixel", QImage::Format_RGB32, {1, 1}, true},
        {"rgba", QImage::Format_ARGB32, {256, 256}, true},
        {"rgba, odd width", QImage::Format_ARGB32, {3, 40}, true},
        {"palette", QImage::Format_Indexed8, {256, 256}, true},
        {"palette, odd width", QImage::Format_Indexed8, {19, 7}, true},
        {"two colours", QImage::Format_Mono, {61, 9}, true},
        {"grey", QImage::Format_Grayscale8, {256, 256}, true},
        {"grey, 16 bit", QImage::Format_Grayscale16, {64, 64}, false},
        {"rgba, 16 bit", QImage::Format_RGBA64, {64, 64}, false},
    };
    for (const auto& row : rows) {
        const QByteArray body = encode(picture(row.size, row.format));
        EXPECT_EQ(!decode_plain_png(body).isNull(), row.direct) << row.name;
        expect_as_qt(body, row.name);
    }
}

TEST(PngTile, EveryPixelKernelUnfiltersAsQtDoes) {
    // Rows go through the kernels in pairs: every pair of filter types (rows 2k and 2k + 1
    // have types k / 5 and k % 5), then a row alone at the bottom, over noise so that every
    // predictor and every Paeth tie-break is taken. Widths 1 and 2 are all edge.
    QRandomGenerator random(23);
    std::vector<std::pair<std::string, QByteArray>> files;
    for (const int channels : {3, 4}) {
        for (const int width : {1, 2, 37, 256}) {
            QByteArray raw;
            const int height = 51;
            for (int y = 0; y < height; ++y) {
                raw += char(y < 50 ? (y % 2 ? (y / 2) % 5 : (y / 2) / 5) : 4);
                for (int b = 0; b < width * channels; ++b)
                    raw += char(y % 7 == 3 ? 255 : random.bounded(256));
            }
            files.emplace_back(
                std::to_string(channels) + " channels, " + std::to_string(width) + " wide",
                handmade(width, height, 8, channels == 3 ? 2 : 6, raw));
        }
    }
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32})
        files.emplace_back("encoded by Qt", encode(picture({256, 256}, format)));
    files.emplace_back("stand-in tile", dev::TileRenderer::render(12, 1001, 1650));

    std::vector<PixelUnfilterKernel> kernels(pixel_unfilter_kernels().begin(),
                                             pixel_unfilter_kernels().end());
    ASSERT_FALSE(kernels.empty());
    kernels.push_back({"row by row", nullptr});
    for (const auto& kernel : kernels) {
        for (const auto& [name, body] : files) {
            const QImage expected = qt_decode(body);
            const QImage decoded = decode_plain_png(body, kernel.run);
            ASSERT_FALSE(decoded.isNull()) << kernel.name << ", " << name;
            EXPECT_EQ(decoded.format(), expected.format()) << kernel.name << ", " << name;
            EXPECT_TRUE(decoded == expected) << kernel.name << ", " << name;
        }
    }
}

TEST(PngTile, PalettesWithTransparencyAndSmallDepths) {
    // Qt writes palettes of 8 bits; servers also send 1, 2 and 4 (and tRNS for some entries).
    QByteArray palette;
    for (int i = 0; i < 256; ++i) {
        palette += char(i);
        palette += char(255 - i);
        palette += char(i * 3);
    }
    for (const int depth : {1, 2, 4, 8}) {
        const int width = 13;
        const int row_bytes = (width * depth + 7) / 8;
        QByteArray raw;
        for (int y = 0; y < 6; ++y) {
            raw += char(y % 5);  // every filter type
            for (int b = 0; b < row_bytes; ++b) raw += char((b * 37 + y * 11) & 0xff);
        }
        const int entries = 1 << depth;
        // Indexes past a short palette are an error Qt answers its own way.
        const QByteArray full = handmade(width, 6, depth, 3, raw, palette.left(entries * 3));
        EXPECT_FALSE(decode_plain_png(full).isNull()) << depth;
        expect_as_qt(full, "depth " + std::to_string(depth));
        const QByteArray tiny = handmade(width, 6, depth, 3, raw, palette.left(3));
        expect_as_qt(tiny, "one entry, depth " + std::to_string(depth));
        // tRNS goes after PLTE: partly transparent, then all opaque.
        for (const QByteArray& alpha : {QByteArray("\x00\x80", 2), QByteArray(2, '\xff')}) {
            QByteArray with_alpha = full;
            const qsizetype idat = with_alpha.indexOf("IDAT") - 4;
            with_alpha.insert(idat, chunk("tRNS", alpha));
            EXPECT_FALSE(decode_plain_png(with_alpha).isNull()) << depth;
            expect_as_qt(with_alpha, "tRNS, depth " + std::to_string(depth));
        }
    }
}

TEST(PngTile, TilesOfTheTestServerAndTheStandInDecodeDirectly) {
    std::vector<std::pair<std::string, QByteArray>> tiles;
    for (const auto& [z, x, y] : {std::tuple{3, 1, 2}, {12, 1001, 1650}, {0, 0, 0}}) {
        const std::string key =
            std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y);
        tiles.emplace_back("test server " + key, TileServer::png_tile(z, x, y));
        tiles.emplace_back("stand-in " + key, dev::TileRenderer::render(z, x, y));
    }
    for (const auto& [name, body] : tiles) {
        EXPECT_FALSE(decode_plain_png(body).isNull()) << name;
        expect_as_qt(body, name);
    }
}

TEST(PngTile, DamagedFilesDecodeAsQtDecodesThem) {
    const QByteArray good = dev::TileRenderer::render(12, 1001, 1650);
    // Cut anywhere: in the signature, a chunk header, the image data, the CRC, before IEND.
    for (qsizetype length = 0; length < good.size(); length += length < 64 ? 1 : 211)
        expect_as_qt(good.left(length), "cut at " + std::to_string(length));
    // A flipped byte, with its chunk's CRC left wrong (caught at once) and fixed up (the
    // damage reaches the inflater and the filters).
    for (qsizetype at = 8; at < good.size(); at += 97) {
        QByteArray flipped = good;
        flipped[at] = char(flipped[at] ^ 0x5a);
        expect_as_qt(flipped, "flip at " + std::to_string(at));
        qsizetype start = 8;
        while (start + 12 <= flipped.size()) {
            const auto length = qsizetype(qFromBigEndian<quint32>(flipped.constData() + start));
            if (length < 0 || start + 12 + length > flipped.size()) break;
            if (at >= start + 4 && at < start + 8 + length) {
                qToBigEndian<quint32>(crc32(flipped.mid(start + 4, length + 4)),
                                      flipped.data() + start + 8 + length);
                expect_as_qt(flipped, "flip with CRC at " + std::to_string(at));
                break;
            }
            start += 12 + length;
        }
    }

    QByteArray rgb_rows;
    for (int y = 0; y < 4; ++y) rgb_rows += QByteArray(1, '\0') + QByteArray(12, char(y * 40));
    const struct {
        const char* name;
        QByteArray body;
    } rows[] = {
        {"unknown filter", handmade(4, 4, 8, 2, QByteArray(1, '\x05') + rgb_rows.mid(1))},
        {"rows short", handmade(4, 4, 8, 2, rgb_rows.left(40))},
        {"rows long", handmade(4, 4, 8, 2, rgb_rows + QByteArray(13, '\0'))},
        {"palette missing", handmade(4, 4, 8, 3, rgb_rows.left(20))},
        {"zero width", handmade(0, 4, 8, 2, {})},
        {"huge", handmade(100000, 100000, 8, 2, rgb_rows)},
        {"bad depth", handmade(4, 4, 3, 2, rgb_rows)},
        {"not a PNG", QByteArray("GIF89a")},
        {"empty", QByteArray()},
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(decode_plain_png(row.body).isNull()) << row.name;
        expect_as_qt(row.body, row.name);
    }
}

TEST(PngTile, CacheReadsGiveQtsDecodeOrNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("1.png"));
    const QByteArray body = TileServer::png_tile(5, 6, 7);
    const qint64 now = QDateTime::currentMSecsSinceEpoch() + 1000;
    const auto write = [&](const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(body);
    EXPECT_TRUE(TileCache::read_fresh(path, now, 60) == qt_decode(body));
    EXPECT_TRUE(TileCache::read_fresh(path, now + 61'000, 60).isNull()) << "stale";
    write(body.left(body.size() / 2));
    EXPECT_TRUE(TileCache::read_fresh(path, now, 60) == qt_decode(body.left(body.size() / 2)));
    write({});
    EXPECT_TRUE(TileCache::read_fresh(path, now, 60).isNull()) << "empty file";
    EXPECT_TRUE(TileCache::read_fresh(dir.path(), now, 60).isNull()) << "a directory";
    EXPECT_TRUE(TileCache::read_fresh(dir.filePath("missing.png"), now, 60).isNull());
}

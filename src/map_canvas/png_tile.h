#pragma once
// Tile PNGs decoded straight into the format tiles are drawn in. Map servers send plain
// 8-bit RGB, RGBA, palette and grey PNGs; those are inflated in one call and unfiltered
// into the tile's pixels here, which is several times faster than Qt's decoder on a phone
// view's worth of tiles. Every other kind, and any file that is damaged in any way, is
// left to Qt's decoder, so the result is always Qt's decode of the same bytes.

#include <QByteArray>
#include <QImage>

namespace kelvaro {

// The body decoded into drawable_tile()'s format; a null image when it does not decode.
// `format` is handed to Qt's decoder for the files the fast path leaves to it (nullptr:
// Qt recognises the format itself).
QImage decode_tile(const QByteArray& body, const char* format = nullptr);

// The fast path alone: a null image for every file it leaves to Qt (other PNG kinds,
// interlaced, colour-managed, 16-bit, damaged or truncated files, or not a PNG at all).
QImage decode_plain_png(const QByteArray& body);

}  // namespace kelvaro

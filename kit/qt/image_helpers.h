#pragma once

// Conversions between encoded image bytes, QImages and kit bitmaps, and
// saving a QImage in the format its file extension names. Kit bitmaps come
// from the application's render factory (a QtBitmap without one). Nothing
// here keeps state: any thread may call it.

#include <QImage>
#include <cstddef>
#include <string>

#include "kit/gfx/bitmap.h"

namespace kit::qt {

// The picture the bytes encode; a null image when they do not decode.
QImage StreamBitmap(const void* bytes, size_t length);

// A kit bitmap with the image's pixels (premultiplied); a null image gives
// an empty (0 x 0) bitmap.
SAutoRefPtr<IBitmap> ImageToBitmap(const QImage& image);

// ImageToBitmap(StreamBitmap(bytes, length)): undecodable bytes give an
// empty bitmap.
SAutoRefPtr<IBitmap> BitmapFromMemory(const void* bytes, size_t length);

// A kit bitmap initialised with 32-bit premultiplied pixels (rows packed).
SAutoRefPtr<IBitmap> CreateKitBitmap(const void* pixels, int width, int height);

// A straight-alpha ARGB32 copy of the bitmap's pixels; null for an empty
// or missing bitmap.
QImage BitmapToImage(const IBitmap* bitmap);

// An image of the format holding a copy of `pixels`, whose rows are packed
// (width * bits per pixel / 8 bytes, rounded up); null for no pixels, a
// size that is not positive or a format without pixels.
QImage ImageFromBits(const void* pixels, int width, int height, QImage::Format format);

// A straight-alpha ARGB32 image of the same size with the image drawn into
// it; null for a null image.
QImage CopyToArgbImage(const QImage& image);

// The MIME type the extension of `path` names: ".jpg" and ".jpeg" give
// "image/jpeg", any other extension "image/" followed by it as written (so
// ".JPG" gives "image/JPG", which no writer takes). False when the path has
// no ".".
bool MimeFromExtension(const std::wstring& path, std::wstring& mime);

// The image writer's format for the MIME type (exact, case-sensitive); false
// when no writer takes it.
bool FindImageWriterFormat(const std::wstring& mime, std::string& format);

// Writes the image to `path` in the format its extension names, with the
// writer's quality (0-100, as the JPEG encoder reads it). The file appears
// under its name only when it was written completely. False for a null
// image, an extension no writer takes, or a failed write.
bool SaveImage(const QImage& image, const std::wstring& path, int quality);

}  // namespace kit::qt

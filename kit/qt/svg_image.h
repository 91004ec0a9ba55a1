#pragma once

// SVG pictures: told apart from other images by their bytes, and drawn at any
// size, so artwork stays sharp at every window scale. Stateless; any thread.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <cstddef>

namespace kit::qt {

// True when the bytes start (after a byte-order mark and white space) with
// an XML declaration, a comment or an "svg" element, and name an "svg"
// element early on. A cheap test: the bytes may still fail to parse.
bool LooksLikeSvg(const void* data, size_t size);

// The size the document asks for (width and height, else its view box);
// empty when it does not parse.
QSize SvgNaturalSize(const QByteArray& svg);

// The document drawn into exactly `size` pixels (premultiplied ARGB32,
// transparent where it draws nothing; the view box is stretched to fill, so
// a strip of states drawn wider keeps its cells apart exactly). Null when
// it does not parse, the size is empty, or its pixels would pass the image
// readers' allocation limit (QImageReader::allocationLimit): a document
// from outside cannot make the program allocate gigabytes by asking for a
// huge size.
QImage RenderSvg(const QByteArray& svg, QSize size);

}  // namespace kit::qt

#pragma once

// Text in a rectangle by DT_* flags, independent of how glyphs are drawn:
// the lines to draw and where. What the flags do here:
//   DT_SINGLELINE   one line; line breaks in the text show as blanks
//   (otherwise)     "\n" (and "\r\n") start new lines
//   DT_WORDBREAK    lines wrap at the rectangle's width: after blanks, around
//                   CJK characters (never before closing punctuation), and
//                   inside a word that is wider than the line
//   DT_LEFT/CENTER/RIGHT, DT_TOP/VCENTER/BOTTOM   placement of each line and
//                   of the block of lines
//   DT_END_ELLIPSIS, DT_WORD_ELLIPSIS   a line wider than the rectangle ends
//                   in "..."; when more lines than fit, the last one that fits
//                   ends in "..."
//   DT_PATH_ELLIPSIS  a path shortened in the middle (EllipsizePath)
//   DT_CALCRECT     nothing is drawn; the rectangle becomes the text's bounds
//   DT_NOCLIP       drawing is not clipped to the rectangle
// '&' is always shown as it is (no mnemonic prefixes). Ellipses and breaks
// step by code points. A text of any length costs about what its visible
// part does: the shortened forms and the line breaks are found with a few
// measures of pieces near the width, never by measuring the whole text
// again and again.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/core/geometry.h"

namespace kit {

struct STextLine {
    std::wstring text;
    int x = 0;  // left of the line box
    int y = 0;  // top of the line box
    int width = 0;
};

struct STextLayout {
    std::vector<STextLine> lines;
    // The lines' bounding box (what DT_CALCRECT answers).
    CRect bounds;
    int lineHeight = 0;
};

// The advance width of a single line of text.
using TextMeasure = std::function<int(std::wstring_view)>;

STextLayout LayoutText(std::wstring_view text, const CRect& rect, UINT format,
                       const TextMeasure& measure, int lineHeight);

// The longest head of `text` that fits `width` with "..." after it, plus
// "..."; the text itself when it fits.
std::wstring EllipsizeEnd(std::wstring_view text, int width, const TextMeasure& measure);

// A head, "..." and a tail of about the same length that fit `width`; the
// text itself when it fits.
std::wstring EllipsizeMiddle(std::wstring_view text, int width, const TextMeasure& measure);

// A path that fits `width`, shortened in the middle with "…" (U+2026): the
// longest head of the path, "…" and the whole last part ("/name.ext"); when
// the last part alone is too wide, its name with the middle of the stem
// given up for "…" and the extension kept whole ("screen-ca…ssion.mp4");
// when not even "….ext" fits, the name's head and tail. The path itself
// when it fits. Only "/" separates; a backslash belongs to a name.
std::wstring EllipsizePath(std::wstring_view path, int width, const TextMeasure& measure);

}  // namespace kit

#include "kit/gfx/text_layout.h"

#include <algorithm>

namespace kit {

namespace {

constexpr std::wstring_view kEllipsis = L"...";

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == 0x3000;
}

bool IsWide(wchar_t c) {
    const auto u = static_cast<std::uint32_t>(c);
    return (u >= 0x1100 && u <= 0x11FF) || (u >= 0x2E80 && u <= 0x9FFF) ||
           (u >= 0xA960 && u <= 0xA97F) || (u >= 0xAC00 && u <= 0xD7FF) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) ||
           (u >= 0xFF00 && u <= 0xFFEF) || (u >= 0x20000 && u <= 0x2FFFF);
}

// Closing punctuation never starts a line; opening punctuation never ends one.
bool NoBreakBefore(wchar_t c) {
    static constexpr std::wstring_view kClosing = L"、。，．：；？！）］｝〉》」』】〕…·,.;:?!)]}%";
    return kClosing.find(c) != std::wstring_view::npos;
}
bool NoBreakAfter(wchar_t c) {
    static constexpr std::wstring_view kOpening = L"（［｛〈《「『【〔([{";
    return kOpening.find(c) != std::wstring_view::npos;
}

// Whether a line may end between `a` and `b`.
bool CanBreakBetween(wchar_t a, wchar_t b) {
    if (NoBreakBefore(b) || NoBreakAfter(a)) return false;
    if (IsBlank(a)) return true;
    return IsWide(a) || IsWide(b);
}

std::wstring_view TrimBlanksRight(std::wstring_view s) {
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The longest head of `text` that fits `width` with "..." after it.
std::wstring HeadWithEllipsis(std::wstring_view text, int width, const TextMeasure& measure) {
    size_t keep = 0;
    for (size_t n = text.size(); n > 0; --n) {
        std::wstring candidate(TrimBlanksRight(text.substr(0, n)));
        candidate += kEllipsis;
        if (measure(candidate) <= width) {
            keep = n;
            break;
        }
    }
    std::wstring result(TrimBlanksRight(text.substr(0, keep)));
    result += kEllipsis;
    return result;
}

std::wstring EllipsizePath(std::wstring_view text, int width, const TextMeasure& measure) {
    const size_t sep = text.find_last_of(L"/\\");
    if (sep == std::wstring_view::npos || sep == 0) return EllipsizeEnd(text, width, measure);
    const std::wstring_view tail = text.substr(sep);
    if (measure(std::wstring(kEllipsis) + std::wstring(tail)) > width) {
        return EllipsizeEnd(text, width, measure);
    }
    size_t keep = 0;
    for (size_t n = sep; n > 0; --n) {
        std::wstring candidate(text.substr(0, n));
        candidate += kEllipsis;
        candidate += tail;
        if (measure(candidate) <= width) {
            keep = n;
            break;
        }
    }
    std::wstring result(text.substr(0, keep));
    result += kEllipsis;
    result += tail;
    return result;
}

void WrapParagraph(std::wstring_view para, int width, const TextMeasure& measure,
                   std::vector<std::wstring>& out) {
    if (para.empty()) {
        out.emplace_back();
        return;
    }
    size_t start = 0;
    const size_t n = para.size();
    while (start < n) {
        size_t i = start;
        size_t lastBreak = std::wstring_view::npos;
        while (i < n) {
            // At least one character per line, however narrow the room.
            if (i > start && measure(para.substr(start, i + 1 - start)) > width) break;
            ++i;
            if (i < n && CanBreakBetween(para[i - 1], para[i])) lastBreak = i;
        }
        if (i >= n) {
            out.emplace_back(TrimBlanksRight(para.substr(start)));
            break;
        }
        // A blank that overflows still ends the line where it is.
        if (IsBlank(para[i])) lastBreak = i;
        const size_t end =
            (lastBreak != std::wstring_view::npos && lastBreak > start) ? lastBreak : i;
        out.emplace_back(TrimBlanksRight(para.substr(start, end - start)));
        start = end;
        while (start < n && IsBlank(para[start])) ++start;
    }
}

}  // namespace

std::wstring EllipsizeEnd(std::wstring_view text, int width, const TextMeasure& measure) {
    if (measure(text) <= width) return std::wstring(text);
    return HeadWithEllipsis(text, width, measure);
}

STextLayout LayoutText(std::wstring_view text, const CRect& rect, UINT format,
                       const TextMeasure& measure, int lineHeight) {
    STextLayout layout;
    layout.lineHeight = lineHeight;
    const bool single = (format & DT_SINGLELINE) != 0;
    const bool calc = (format & DT_CALCRECT) != 0;
    const int width = rect.Width();

    std::vector<std::wstring> lines;
    if (!text.empty()) {
        if (single) {
            std::wstring line;
            line.reserve(text.size());
            for (wchar_t c : text) {
                if (c == L'\r') continue;
                line.push_back(c == L'\n' ? L' ' : c);
            }
            lines.push_back(std::move(line));
        } else {
            const bool wrap = (format & DT_WORDBREAK) != 0 && width > 0;
            size_t pos = 0;
            while (pos <= text.size()) {
                size_t end = text.find(L'\n', pos);
                if (end == std::wstring_view::npos) end = text.size();
                std::wstring_view para = text.substr(pos, end - pos);
                if (!para.empty() && para.back() == L'\r') para.remove_suffix(1);
                if (wrap) {
                    WrapParagraph(para, width, measure, lines);
                } else {
                    lines.emplace_back(para);
                }
                pos = end + 1;
            }
        }
    }

    const UINT ellipsis = format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS);
    if (ellipsis && !calc && !lines.empty()) {
        if (!single && lineHeight > 0) {
            const size_t fit = static_cast<size_t>(std::max(1, rect.Height() / lineHeight));
            if (lines.size() > fit) {
                lines.resize(fit);
                lines.back() = HeadWithEllipsis(lines.back(), width, measure);
            }
        }
        for (auto& line : lines) {
            if (measure(line) <= width) continue;
            line = (format & DT_PATH_ELLIPSIS) ? EllipsizePath(line, width, measure)
                                               : EllipsizeEnd(line, width, measure);
        }
    }

    const int blockHeight = static_cast<int>(lines.size()) * lineHeight;
    int y = rect.top;
    if (!calc) {
        if (format & DT_VCENTER) {
            y = rect.top + (rect.Height() - blockHeight) / 2;
        } else if (format & DT_BOTTOM) {
            y = rect.bottom - blockHeight;
        }
    }
    int maxWidth = 0;
    for (auto& text_ : lines) {
        STextLine line;
        line.width = measure(text_);
        line.text = std::move(text_);
        line.y = y;
        y += lineHeight;
        if (calc || !(format & (DT_CENTER | DT_RIGHT))) {
            line.x = rect.left;
        } else if (format & DT_CENTER) {
            line.x = rect.left + (width - line.width) / 2;
        } else {
            line.x = rect.right - line.width;
        }
        maxWidth = std::max(maxWidth, line.width);
        layout.lines.push_back(std::move(line));
    }
    if (calc) {
        layout.bounds = CRect(rect.left, rect.top, rect.left + maxWidth, rect.top + blockHeight);
    } else {
        CRect bounds;
        for (const auto& line : layout.lines) {
            bounds.UnionRect(bounds,
                             CRect(line.x, line.y, line.x + line.width, line.y + lineHeight));
        }
        layout.bounds = bounds;
    }
    return layout;
}

}  // namespace kit

#include "kit/gfx/text_layout.h"

#include <algorithm>

namespace kit {

namespace {

constexpr std::wstring_view kEllipsis = L"...";
// Paths lose their middle to one character, so more of them shows.
constexpr std::wstring_view kPathDots = L"\u2026";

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

// The largest count in [0, limit] that `fits`, which holds up to some count
// and not after it (0 is taken to fit). Counts are tried upwards from small
// ones, doubling the step, then halved between the last that fit and the
// first that did not: a few measures, none much longer than the answer, so
// a text of any length costs about what its visible part does.
template <typename Fits>
size_t LargestFitting(size_t limit, const Fits& fits) {
    size_t good = 0;
    size_t bad = limit + 1;
    for (size_t step = 16; good < limit; step *= 2) {
        const size_t probe = std::min(limit, good + step);
        if (!fits(probe)) {
            bad = probe;
            break;
        }
        good = probe;
    }
    while (bad - good > 1) {
        const size_t middle = good + (bad - good) / 2;
        if (fits(middle)) {
            good = middle;
        } else {
            bad = middle;
        }
    }
    return good;
}

// Whether the whole of `text` fits `width`, found without measuring more of
// it than the width can show.
bool Fits(std::wstring_view text, int width, const TextMeasure& measure) {
    const size_t fit =
        LargestFitting(text.size(), [&](size_t n) { return measure(text.substr(0, n)) <= width; });
    return fit == text.size();
}

// The longest head of `text` that fits `width` with "..." after it.
std::wstring HeadWithEllipsis(std::wstring_view text, int width, const TextMeasure& measure) {
    const auto candidate = [&](size_t n) {
        std::wstring shown(TrimBlanksRight(text.substr(0, n)));
        shown += kEllipsis;
        return shown;
    };
    return candidate(
        LargestFitting(text.size(), [&](size_t n) { return measure(candidate(n)) <= width; }));
}

// A head, "..." and a tail of about the same length that fit `width`.
std::wstring HeadAndTail(std::wstring_view text, int width, const TextMeasure& measure) {
    const auto candidate = [&](size_t kept) {
        std::wstring shown(text.substr(0, kept - kept / 2));
        shown += kEllipsis;
        shown += text.substr(text.size() - kept / 2);
        return shown;
    };
    return candidate(LargestFitting(
        text.size(), [&](size_t kept) { return measure(candidate(kept)) <= width; }));
}

// A file name shortened in its middle: the stem's head and tail around "…"
// and the whole extension; the head and tail of the whole name when not
// even "…" and the extension fit.
std::wstring EllipsizeName(std::wstring_view name, int width, const TextMeasure& measure) {
    const size_t dot = name.rfind(L'.');
    // A leading dot starts a hidden name, not an extension.
    std::wstring_view extension =
        dot == std::wstring_view::npos || dot == 0 ? std::wstring_view() : name.substr(dot);
    const auto shorten = [&](std::wstring_view stem, std::wstring_view end) {
        const auto candidate = [&](size_t kept) {
            std::wstring shown(stem.substr(0, kept - kept / 2));
            shown += kPathDots;
            shown += stem.substr(stem.size() - kept / 2);
            shown += end;
            return shown;
        };
        return candidate(LargestFitting(
            stem.size(), [&](size_t kept) { return measure(candidate(kept)) <= width; }));
    };
    if (!extension.empty() &&
        Fits(std::wstring(kPathDots) + std::wstring(extension), width, measure)) {
        return shorten(name.substr(0, dot), extension);
    }
    return shorten(name, {});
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
        const size_t fit = LargestFitting(
            n - start, [&](size_t count) { return measure(para.substr(start, count)) <= width; });
        // At least one character per line, however narrow the room.
        const size_t i = start + std::max<size_t>(fit, 1);
        if (i >= n) {
            out.emplace_back(TrimBlanksRight(para.substr(start)));
            break;
        }
        size_t lastBreak = std::wstring_view::npos;
        for (size_t j = start + 1; j <= i; ++j) {
            if (CanBreakBetween(para[j - 1], para[j])) lastBreak = j;
        }
        // A blank that overflows still ends the line where it is.
        if (IsBlank(para[i])) lastBreak = i;
        const size_t end = lastBreak != std::wstring_view::npos ? lastBreak : i;
        out.emplace_back(TrimBlanksRight(para.substr(start, end - start)));
        start = end;
        while (start < n && IsBlank(para[start])) ++start;
    }
}

}  // namespace

std::wstring EllipsizeEnd(std::wstring_view text, int width, const TextMeasure& measure) {
    if (Fits(text, width, measure)) return std::wstring(text);
    return HeadWithEllipsis(text, width, measure);
}

std::wstring EllipsizeMiddle(std::wstring_view text, int width, const TextMeasure& measure) {
    if (Fits(text, width, measure)) return std::wstring(text);
    return HeadAndTail(text, width, measure);
}

std::wstring EllipsizePath(std::wstring_view path, int width, const TextMeasure& measure) {
    if (Fits(path, width, measure)) return std::wstring(path);
    // The last part; a folder's own trailing "/" stays with its name.
    const size_t sep =
        path.size() > 1 ? path.rfind(L'/', path.size() - 2) : std::wstring_view::npos;
    if (sep == std::wstring_view::npos) return EllipsizeName(path, width, measure);
    const std::wstring_view tail = path.substr(sep);
    const auto candidate = [&](size_t n) {
        std::wstring shown(path.substr(0, n));
        shown += kPathDots;
        shown += tail;
        return shown;
    };
    if (!Fits(candidate(0), width, measure)) {
        return EllipsizeName(path.substr(sep + 1), width, measure);
    }
    return candidate(LargestFitting(sep, [&](size_t n) { return measure(candidate(n)) <= width; }));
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
            if (Fits(line, width, measure)) continue;
            line = (format & DT_PATH_ELLIPSIS) ? EllipsizePath(line, width, measure)
                                               : HeadWithEllipsis(line, width, measure);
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

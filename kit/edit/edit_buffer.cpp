/*
 * Implements SEditBuffer's editing, undo history and word navigation over a plain wide string.
 * Every edit goes through ReplaceSelection or Delete, which first push a snapshot of text, anchor
 * and caret onto the undo stack and clear the redo stack; Undo and Redo move snapshots between the
 * two stacks. The m_typing flag lets consecutive typed characters share one snapshot, and every
 * caret move, selection, deletion or restore clears it. Word motion classifies characters with
 * KindOf and walks runs of the same kind.
 */
#include "kit/edit/edit_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>

namespace kit {

// Compares the unsigned code unit against fixed blocks; a character inside any one of them counts,
// with no other property lookup.
bool IsIdeographic(wchar_t c) {
    const auto u = static_cast<std::uint32_t>(c);
    return (u >= 0x1100 && u <= 0x11FF) || (u >= 0x2E80 && u <= 0x9FFF) ||
           (u >= 0xAC00 && u <= 0xD7FF) || (u >= 0xF900 && u <= 0xFAFF) ||
           (u >= 0xFF00 && u <= 0xFFEF) || (u >= 0x20000 && u <= 0x2FFFF);
}

// Order matters: blanks are tested first, so 0x3000, which also falls in the punctuation range
// below, comes out Blank. Any other code at or above 0x80 that is not ideographic counts as Word,
// so non-ASCII letters join words even where iswalnum does not know them.
CharKind KindOf(wchar_t c) {
    if (c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == 0x3000 ||
        std::iswspace(static_cast<std::wint_t>(c))) {
        return CharKind::Blank;
    }
    if (IsIdeographic(c)) {
        // Full-width punctuation is a mark, not part of a word.
        const auto u = static_cast<std::uint32_t>(c);
        // Within the ideographic ranges these sub-blocks give Mark; for example 0xFF0C lies in
        // 0xFF00 to 0xFF0F, so it splits a run of ideographs instead of joining it.
        if ((u >= 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFF0F) ||
            (u >= 0xFF1A && u <= 0xFF20)) {
            return CharKind::Mark;
        }
        return CharKind::Ideograph;
    }
    if (c == L'_' || std::iswalnum(static_cast<std::wint_t>(c)) ||
        static_cast<std::uint32_t>(c) >= 0x80) {
        return CharKind::Word;
    }
    return CharKind::Mark;
}

// Every setter clamps both ends and SelStart never exceeds SelEnd, so the length is never
// negative; with no selection the result is empty.
std::wstring SEditBuffer::SelectedText() const {
    return m_text.substr(static_cast<size_t>(SelStart()),
                         static_cast<size_t>(SelEnd() - SelStart()));
}

int SEditBuffer::Clamp(int pos) const {
    return std::clamp(pos, 0, Length());
}

// Any caret move ends a typing run, so the next typed character opens a new undo step.
void SEditBuffer::SetCaret(int pos, bool extend) {
    m_caret = Clamp(pos);
    if (!extend) m_anchor = m_caret;
    m_typing = false;
}

void SEditBuffer::Select(int anchor, int caret) {
    m_anchor = Clamp(anchor);
    m_caret = Clamp(caret);
    m_typing = false;
}

// Both history stacks are dropped, so a later Undo returns false instead of bringing back text
// from before the reset.
void SEditBuffer::Reset(std::wstring text) {
    m_text = std::move(text);
    m_anchor = m_caret = 0;
    m_undo.clear();
    m_redo.clear();
    m_typing = false;
}

// Called before a change, so the snapshot is the state to go back to. Past kHistoryDepth (100) the
// oldest snapshot is erased from the front, so the 101st step forgets the first; any new step also
// drops the redo stack.
void SEditBuffer::PushUndo() {
    m_undo.push_back(Snapshot());
    if (m_undo.size() > kHistoryDepth) m_undo.erase(m_undo.begin());
    m_redo.clear();
}

void SEditBuffer::ReplaceSelection(const std::wstring& text, bool typing) {
    // A run of typed characters is one step, until something else happens.
    const bool joins = typing && m_typing && !HasSelection() && !m_undo.empty();
    if (!joins) PushUndo();
    const int start = SelStart();
    m_text.replace(static_cast<size_t>(start), static_cast<size_t>(SelEnd() - start), text);
    m_anchor = m_caret = start + static_cast<int>(text.size());
    m_typing = typing;
}

// The ends are clamped and ordered first, so Delete(5, 2) removes [2, 5); an empty range returns
// before the history is touched.
void SEditBuffer::Delete(int from, int to) {
    from = Clamp(from);
    to = Clamp(to);
    if (from > to) std::swap(from, to);
    if (from == to) return;
    PushUndo();
    m_text.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    m_anchor = m_caret = from;
    m_typing = false;
}

void SEditBuffer::Restore(const Step& step) {
    m_text = step.text;
    m_anchor = Clamp(step.anchor);
    m_caret = Clamp(step.caret);
    m_typing = false;
}

// The current state goes onto the redo stack before restoring, so Redo can come back; neither Undo
// nor Redo calls PushUndo, so the other stack survives.
bool SEditBuffer::Undo() {
    if (m_undo.empty()) return false;
    m_redo.push_back(Snapshot());
    Restore(m_undo.back());
    m_undo.pop_back();
    return true;
}

bool SEditBuffer::Redo() {
    if (m_redo.empty()) return false;
    m_undo.push_back(Snapshot());
    Restore(m_redo.back());
    m_redo.pop_back();
    return true;
}

// In "foo  bar" from 5: the two blanks are skipped back to 3, then the Word run "foo" back to 0.
// From 8 no blanks are skipped and the result is 5.
int SEditBuffer::PrevWordStart(int pos) const {
    pos = Clamp(pos);
    while (pos > 0 && KindOf(m_text[static_cast<size_t>(pos - 1)]) == CharKind::Blank) --pos;
    if (pos == 0) return 0;
    const CharKind kind = KindOf(m_text[static_cast<size_t>(pos - 1)]);
    while (pos > 0 && KindOf(m_text[static_cast<size_t>(pos - 1)]) == kind) --pos;
    return pos;
}

// Skips the run of the kind at pos unless it is blank, then any blanks; in "foo  bar" from 1 the
// run ends at 3 and the blanks at 5.
int SEditBuffer::NextWordStart(int pos) const {
    pos = Clamp(pos);
    const int length = Length();
    if (pos < length) {
        const CharKind kind = KindOf(m_text[static_cast<size_t>(pos)]);
        if (kind != CharKind::Blank) {
            while (pos < length && KindOf(m_text[static_cast<size_t>(pos)]) == kind) ++pos;
        }
    }
    while (pos < length && KindOf(m_text[static_cast<size_t>(pos)]) == CharKind::Blank) ++pos;
    return pos;
}

std::pair<int, int> SEditBuffer::WordAt(int pos) const {
    pos = Clamp(pos);
    const int length = Length();
    if (length == 0) return {0, 0};
    // At the end of the text (or of a line) the word before the point counts.
    int at = pos;
    // At the text's end or on a '\n' the character before counts; if that is also a '\n' (an empty
    // line), or the break is at index 0, the empty range {pos, pos} comes back.
    if (at == length || (m_text[static_cast<size_t>(at)] == L'\n' && at > 0)) --at;
    if (m_text[static_cast<size_t>(at)] == L'\n') return {pos, pos};
    const CharKind kind = KindOf(m_text[static_cast<size_t>(at)]);
    int start = at;
    int end = at + 1;
    // Line breaks never join a run even though KindOf calls them Blank, so a double click on
    // blanks selects only that line's blanks.
    auto same = [&](int i) {
        const wchar_t c = m_text[static_cast<size_t>(i)];
        return c != L'\n' && KindOf(c) == kind;
    };
    while (start > 0 && same(start - 1)) --start;
    while (end < length && same(end)) ++end;
    return {start, end};
}

}  // namespace kit

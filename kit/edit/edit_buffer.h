#pragma once

// The text of an edit control with its selection and an undo history,
// apart from drawing. Positions are indexes between characters, 0 to the
// length (one wchar_t is one character: UTF-32). The selection runs from the
// anchor to the caret, the end that moves; both ends equal means none.

#include <string>
#include <utility>
#include <vector>

namespace kit {

class SEditBuffer {
public:
    const std::wstring& Text() const { return m_text; }
    int Length() const { return static_cast<int>(m_text.size()); }
    int Anchor() const { return m_anchor; }
    int Caret() const { return m_caret; }
    int SelStart() const { return m_anchor < m_caret ? m_anchor : m_caret; }
    int SelEnd() const { return m_anchor < m_caret ? m_caret : m_anchor; }
    bool HasSelection() const { return m_anchor != m_caret; }
    std::wstring SelectedText() const;

    // Moves the caret (clamped); without `extend` the selection collapses
    // there. Ends a run of typing in the history.
    void SetCaret(int pos, bool extend);
    // Both ends, clamped.
    void Select(int anchor, int caret);

    // A new text: caret at the start, history cleared.
    void Reset(std::wstring text);
    // Replaces the selection with `text` and puts the caret after it. Typing
    // (`typing`) right after typing joins the same undo step.
    void ReplaceSelection(const std::wstring& text, bool typing = false);
    // Deletes [from, to) (ordered, clamped) as one undo step.
    void Delete(int from, int to);

    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    // The text and selection before the last step (after it, for Redo).
    bool Undo();
    bool Redo();
    // Ends a run of typing (the next character starts a new undo step).
    void BreakTyping() { m_typing = false; }
    // Forgets every step (a change that cannot be undone).
    void ClearHistory() {
        m_undo.clear();
        m_redo.clear();
        m_typing = false;
    }

    // Word boundaries. A word is a run of letters and digits, a run of CJK
    // ideographs, or a run of other marks; blanks and line breaks separate.
    // Ctrl+Left: the start of the word before `pos` (blanks skipped).
    int PrevWordStart(int pos) const;
    // Ctrl+Right: the start of the next word after `pos`.
    int NextWordStart(int pos) const;
    // The word (or the run of blanks) at `pos`, as a double click selects it.
    std::pair<int, int> WordAt(int pos) const;

    // How many steps the history keeps.
    static constexpr size_t kHistoryDepth = 100;

private:
    struct Step {
        std::wstring text;
        int anchor = 0;
        int caret = 0;
    };
    Step Snapshot() const { return Step{m_text, m_anchor, m_caret}; }
    void Restore(const Step& step);
    void PushUndo();
    int Clamp(int pos) const;

    std::wstring m_text;
    int m_anchor = 0;
    int m_caret = 0;
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    bool m_typing = false;
};

// Character kinds the word boundaries follow.
enum class CharKind { Blank, Word, Ideograph, Mark };
CharKind KindOf(wchar_t c);
// CJK ideographs, kana, hangul and full-width forms: each may start a line.
bool IsIdeographic(wchar_t c);

}  // namespace kit

#pragma once

// Qt input events in the words of the kit's window procedures: Windows
// message numbers, MK_ key states in wParam, client coordinates (screen
// coordinates for the wheel) packed into lParam, virtual keys with the
// repeat, extended, context and transition bits of WM_KEYDOWN's lParam.
// Pure functions: the host widget feeds them, tests read them as tables.

#include <QEvent>
#include <QPoint>
#include <QString>
#include <optional>
#include <vector>

#include "kit/core/winshim.h"

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace kit::qt {

// One message for a host's window procedure.
struct InputMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;

    friend bool operator==(const InputMessage&, const InputMessage&) = default;
};

// The extra mouse buttons, which the kit's shim leaves out.
inline constexpr WPARAM MK_XBUTTON1 = 0x0020;
inline constexpr WPARAM MK_XBUTTON2 = 0x0040;

// MK_* bits for the buttons held and the Shift/Ctrl modifiers.
WPARAM MouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// The message of a press, release or double click of `button`; nothing for
// buttons the kit has no message for.
std::optional<UINT> MouseButtonMessage(QEvent::Type type, Qt::MouseButton button);

// A point in lParam form: 16 bits per coordinate, signed, so positions left
// of or above the window survive a captured drag.
LPARAM PointLParam(QPoint point);

std::optional<InputMessage> TranslateMouse(const QMouseEvent& event);
// WM_MOUSEWHEEL (or WM_MOUSEHWHEEL for a sideways turn): key state in the low
// word, the signed delta in the high word, the pointer in screen coordinates.
std::optional<InputMessage> TranslateWheel(const QWheelEvent& event);

// The virtual key of a Qt key (0 when it has none). Symbols typed with Shift
// give the key they sit on (on a US layout), as Windows does.
UINT VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The key message, then one character message per character typed: WM_KEYDOWN
// / WM_KEYUP, WM_SYSKEYDOWN / WM_SYSKEYUP while Alt is held without Ctrl (and
// for F10 and Alt itself), WM_CHAR / WM_SYSCHAR. Ctrl with a letter types its
// control character (Ctrl+A gives 1); Delete types nothing.
std::vector<InputMessage> TranslateKey(const QKeyEvent& event);

// The lParam of a key message.
LPARAM KeyLParam(UINT virtualKey, bool keypad, bool release, bool autoRepeat, bool altDown,
                 int repeatCount = 1);

// WM_CHAR messages for committed text (an input method's result): one per
// code point.
std::vector<InputMessage> CharMessages(const QString& text, bool system = false);

}  // namespace kit::qt

/*
 * Turns Qt mouse, wheel and key events into Windows-numbered messages whose wParam and lParam are
 * packed as Win32 packs them. Mouse messages carry client coordinates floored to whole pixels and
 * the held buttons and modifiers; wheel messages carry screen coordinates. Keys go through
 * VirtualKeyOf, which tries keypad keys, then digit and letter ranges, function keys and two
 * tables; TranslateKey gives one key message and, on a press, one character message per character
 * of the event's text. Nothing here keeps state between calls.
 */
#include "kit/qt/input_translate.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

namespace kit::qt {

namespace {

// Keys whose lParam carries the extended bit on Windows keyboards.
bool IsExtendedKey(UINT vk, bool keypad) {
    // These keys get bit 24 of lParam from KeyLParam; Enter gets it only from the keypad.
    switch (vk) {
        case VK_INSERT:
        case VK_DELETE:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case 0x90:  // NumLock
        case 0x6F:  // keypad divide
            return true;
        case VK_RETURN:
            return keypad;  // the keypad's Enter
        default:
            return false;
    }
}

// Keys with the same virtual key on every layout.
constexpr std::pair<int, UINT> kNamedKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},         {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Clear, 0x0C},        {Qt::Key_Return, VK_RETURN},   {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},
    {Qt::Key_AltGr, VK_MENU},     {Qt::Key_Pause, 0x13},         {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Escape, VK_ESCAPE},  {Qt::Key_Space, VK_SPACE},     {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},  {Qt::Key_End, VK_END},         {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},      {Qt::Key_Up, VK_UP},           {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},      {Qt::Key_Select, 0x29},        {Qt::Key_Print, 0x2C},
    {Qt::Key_Insert, VK_INSERT},  {Qt::Key_Delete, VK_DELETE},   {Qt::Key_Help, 0x2F},
    {Qt::Key_Meta, 0x5B},         {Qt::Key_Menu, 0x5D},          {Qt::Key_NumLock, 0x90},
    {Qt::Key_ScrollLock, 0x91},   {Qt::Key_Semicolon, 0xBA},     {Qt::Key_Colon, 0xBA},
    {Qt::Key_Equal, 0xBB},        {Qt::Key_Plus, 0xBB},          {Qt::Key_Comma, 0xBC},
    {Qt::Key_Less, 0xBC},         {Qt::Key_Minus, 0xBD},         {Qt::Key_Underscore, 0xBD},
    {Qt::Key_Period, 0xBE},       {Qt::Key_Greater, 0xBE},       {Qt::Key_Slash, 0xBF},
    {Qt::Key_Question, 0xBF},     {Qt::Key_QuoteLeft, 0xC0},     {Qt::Key_AsciiTilde, 0xC0},
    {Qt::Key_BracketLeft, 0xDB},  {Qt::Key_BraceLeft, 0xDB},     {Qt::Key_Backslash, 0xDC},
    {Qt::Key_Bar, 0xDC},          {Qt::Key_BracketRight, 0xDD},  {Qt::Key_BraceRight, 0xDD},
    {Qt::Key_Apostrophe, 0xDE},
};

// Shifted digits of a US layout: the key they sit on.
constexpr std::pair<int, UINT> kShiftedDigits[] = {
    {Qt::Key_Exclam, '1'},     {Qt::Key_At, '2'},        {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},     {Qt::Key_Percent, '5'},   {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},  {Qt::Key_Asterisk, '8'},  {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'}, {Qt::Key_QuoteDbl, 0xDE},
};

// Keypad keys have virtual keys of their own.
UINT KeypadKeyOf(int qtKey) {
    // Keypad digits map to 0x60 plus the digit, so Qt's Key_7 gives 0x67. Keys with no keypad code
    // give 0 so that VirtualKeyOf falls through to the main keyboard's mapping.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        return 0x60 + static_cast<UINT>(qtKey - Qt::Key_0);  // VK_NUMPAD0..9
    }
    switch (qtKey) {
        case Qt::Key_Asterisk:
            return 0x6A;
        case Qt::Key_Plus:
            return 0x6B;
        case Qt::Key_Minus:
            return 0x6D;
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return 0x6E;
        case Qt::Key_Slash:
            return 0x6F;
        default:
            return 0;
    }
}

// floor, not truncation: -0.5 gives -1, so a point just left of the client area stays outside it
// instead of landing on column 0.
int Floor(double v) {
    return static_cast<int>(std::floor(v));
}

}  // namespace

// Only Shift and Control have MK_ bits; Alt and Meta leave no trace in the state.
WPARAM MouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    WPARAM state = 0;
    if (buttons & Qt::LeftButton) state |= MK_LBUTTON;
    if (buttons & Qt::RightButton) state |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) state |= MK_MBUTTON;
    if (buttons & Qt::XButton1) state |= MK_XBUTTON1;
    if (buttons & Qt::XButton2) state |= MK_XBUTTON2;
    if (modifiers & Qt::ShiftModifier) state |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) state |= MK_CONTROL;
    return state;
}

// Extra buttons and other buttons give no message.
std::optional<UINT> MouseButtonMessage(QEvent::Type type, Qt::MouseButton button) {
    UINT down = 0;
    switch (button) {
        case Qt::LeftButton:
            down = WM_LBUTTONDOWN;
            break;
        case Qt::RightButton:
            down = WM_RBUTTONDOWN;
            break;
        case Qt::MiddleButton:
            down = WM_MBUTTONDOWN;
            break;
        default:
            return std::nullopt;
    }
    // Each button's messages come as down, up, double click.
    switch (type) {
        case QEvent::MouseButtonPress:
            return down;
        case QEvent::MouseButtonRelease:
            return down + 1;
        case QEvent::MouseButtonDblClick:
            return down + 2;
        default:
            return std::nullopt;
    }
}

LPARAM PointLParam(QPoint point) {
    // x goes into the low word and y into the high word.
    return MAKELPARAM(point.x(), point.y());
}

std::optional<InputMessage> TranslateMouse(const QMouseEvent& event) {
    const QPointF pos = event.position();
    const LPARAM lParam = PointLParam(QPoint(Floor(pos.x()), Floor(pos.y())));
    const WPARAM state = MouseKeyState(event.buttons(), event.modifiers());
    // A move reports the buttons held; a press or release is named by the one button that changed.
    if (event.type() == QEvent::MouseMove) {
        return InputMessage{WM_MOUSEMOVE, state, lParam};
    }
    const auto message = MouseButtonMessage(event.type(), event.button());
    if (!message) {
        return std::nullopt;
    }
    return InputMessage{*message, state, lParam};
}

std::optional<InputMessage> TranslateWheel(const QWheelEvent& event) {
    const QPoint angle = event.angleDelta();
    const QPointF global = event.globalPosition();
    // Wheel messages carry screen coordinates, unlike the other mouse messages.
    const LPARAM lParam = PointLParam(QPoint(Floor(global.x()), Floor(global.y())));
    const WPARAM state = MouseKeyState(event.buttons(), event.modifiers());
    // A vertical turn wins when both axes move; angleDelta counts eighths of a degree, 120 for a
    // usual notch. No turn on either axis gives no message.
    if (angle.y() != 0) {
        return InputMessage{WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(state), angle.y()), lParam};
    }
    if (angle.x() != 0) {
        // Qt counts a turn to the left as positive, Windows a tilt to the right.
        return InputMessage{WM_MOUSEHWHEEL, MAKEWPARAM(static_cast<int>(state), -angle.x()),
                            lParam};
    }
    return std::nullopt;
}

UINT VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    // The keypad is tried first so that keypad digits and operators get their own codes; other
    // keypad keys, such as Enter, fall through to the main mapping.
    if (modifiers & Qt::KeypadModifier) {
        if (const UINT vk = KeypadKeyOf(qtKey)) {
            return vk;
        }
    }
    // Qt's codes for 0-9 and A-Z equal their ASCII codes, which are also the virtual keys.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)) {
        return static_cast<UINT>(qtKey);  // same codes as ASCII
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
        // The function keys run in order in both numberings: Key_F5 gives VK_F1 + 4.
        return VK_F1 + static_cast<UINT>(qtKey - Qt::Key_F1);
    }
    // Linear searches; the first match wins and an unmapped key gives 0.
    for (const auto& [key, vk] : kNamedKeys) {
        if (key == qtKey) return vk;
    }
    for (const auto& [key, vk] : kShiftedDigits) {
        if (key == qtKey) return vk;
    }
    return 0;
}

LPARAM KeyLParam(UINT virtualKey, bool keypad, bool release, bool autoRepeat, bool altDown,
                 int repeatCount) {
    // Bits 0-15 hold the repeat count, 24 the extended key, 29 Alt, 30 the key being down before,
    // 31 a release; the scan-code bits 16-23 stay 0. Releasing Left once gives 0xC1000001.
    std::uint32_t bits = static_cast<std::uint32_t>(repeatCount) & 0xFFFF;
    if (IsExtendedKey(virtualKey, keypad)) bits |= 1u << 24;
    if (altDown) bits |= 1u << 29;
    if (release || autoRepeat) bits |= 1u << 30;
    if (release) bits |= 1u << 31;
    return static_cast<LPARAM>(bits);
}

std::vector<InputMessage> CharMessages(const QString& text, bool system) {
    std::vector<InputMessage> out;
    // One message per code point: a character outside the Basic Multilingual Plane comes as one
    // message with its whole value, not as two surrogates.
    for (const char32_t c : text.toUcs4()) {
        out.push_back({system ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(c), 1});
    }
    return out;
}

std::vector<InputMessage> TranslateKey(const QKeyEvent& event) {
    std::vector<InputMessage> out;
    const bool release = event.type() == QEvent::KeyRelease;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const int key = event.key();
    const UINT vk = VirtualKeyOf(key, modifiers);
    const bool alt = (modifiers & Qt::AltModifier) || key == Qt::Key_Alt;
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    // Alt with Control keeps the plain messages.
    const bool system = (alt && !ctrl) || vk == VK_F1 + 9;  // F10 opens the menu bar
    if (vk != 0) {
        const UINT message =
            system ? (release ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (release ? WM_KEYUP : WM_KEYDOWN);
        const bool keypad = (modifiers & Qt::KeypadModifier) != 0;
        out.push_back({message, vk,
                       KeyLParam(vk, keypad, release, event.isAutoRepeat(), alt && !ctrl,
                                 std::max(1, event.count()))});
    }
    // A release sends only its key message, and Delete's press sends no characters.
    if (release || vk == VK_DELETE) {
        return out;
    }
    for (char32_t c : event.text().toUcs4()) {
        if (c == 0x7F) continue;  // Delete is no character on Windows
        // Control with a letter gives its control code: 'c' or 'C' masked with 0x1F gives 3.
        if (ctrl && !alt && ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'))) {
            c &= 0x1F;
        }
        const bool systemChar = alt && !ctrl;
        out.push_back({systemChar ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(c),
                       KeyLParam(vk, false, false, event.isAutoRepeat(), systemChar)});
    }
    return out;
}

}  // namespace kit::qt

/*
 * Checks that Qt mouse, wheel, key and committed-text events turn into Win32-style InputMessage
 * values, each a message id with a wParam and an lParam. Each test builds the Qt event directly,
 * calls one kit::qt translate function and compares the whole result. That result is either an
 * optional single message or a sequence in which a key message comes before the character it
 * types. The masks below spell out the key-message lParam bits, and the low word holds a repeat
 * count of 1.
 */
#include "kit/qt/input_translate.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <ostream>
#include <string>
#include <vector>

namespace kit::qt {

// Lets gtest print an InputMessage in failure output as hex; it sits in kit::qt so
// argument-dependent lookup finds it.
void PrintTo(const InputMessage& m, std::ostream* os) {
    *os << "{0x" << std::hex << m.message << ", 0x" << m.wParam << ", 0x" << m.lParam << std::dec
        << "}";
}

}  // namespace kit::qt

namespace {

using namespace kit;
using kit::qt::InputMessage;

// Key-message lParam bits: 24 marks an extended key, 29 a held Alt, 30 a key that was already down
// and 31 a release.
constexpr LPARAM kExtended = LPARAM{1} << 24;
constexpr LPARAM kContext = LPARAM{1} << 29;
constexpr LPARAM kPrevious = LPARAM{1} << 30;
// Bit 31 is shifted in an unsigned 32-bit type so the shift never lands in a signed sign bit; the
// cast then places it in LPARAM.
constexpr LPARAM kTransition = static_cast<LPARAM>(std::uint32_t{1} << 31);

struct MouseCase {
    const char* name;
    QEvent::Type type;
    QPointF at;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    // Empty when the event has no message.
    std::optional<InputMessage> expected;
};

TEST(InputTranslate, MouseEventsBecomeButtonMessagesWithKeyStateAndSignedPoints) {
    // wParam carries the buttons still held after the event plus the modifiers, not the button
    // that changed: the left release has no buttons left, so only MK_SHIFT remains. Coordinates
    // come from the local position, not the global one 100 further on. Fractions floor, so -0.5
    // becomes -1 rather than 0.
    const MouseCase cases[] = {
        {"left press",
         QEvent::MouseButtonPress,
         {10, 20},
         Qt::LeftButton,
         Qt::LeftButton,
         {},
         InputMessage{WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20)}},
        {"left release keeps only the modifier",
         QEvent::MouseButtonRelease,
         {10, 20},
         Qt::LeftButton,
         Qt::NoButton,
         Qt::ShiftModifier,
         InputMessage{WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(10, 20)}},
        {"right double click with ctrl",
         QEvent::MouseButtonDblClick,
         {1, 2},
         Qt::RightButton,
         Qt::RightButton,
         Qt::ControlModifier,
         InputMessage{WM_RBUTTONDBLCLK, MK_RBUTTON | MK_CONTROL, MAKELPARAM(1, 2)}},
        {"middle press while left is held",
         QEvent::MouseButtonPress,
         {3, 4},
         Qt::MiddleButton,
         Qt::LeftButton | Qt::MiddleButton,
         {},
         InputMessage{WM_MBUTTONDOWN, MK_LBUTTON | MK_MBUTTON, MAKELPARAM(3, 4)}},
        {"captured drag left of and above the window",
         QEvent::MouseMove,
         {-5, -7},
         Qt::NoButton,
         Qt::LeftButton,
         {},
         InputMessage{WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-5, -7)}},
        {"fractions round down",
         QEvent::MouseMove,
         {12.7, -0.5},
         Qt::NoButton,
         Qt::NoButton,
         {},
         InputMessage{WM_MOUSEMOVE, 0, MAKELPARAM(12, -1)}},
        {"extra buttons have no message",
         QEvent::MouseButtonPress,
         {1, 1},
         Qt::XButton1,
         Qt::XButton1,
         {},
         std::nullopt},
    };
    for (const MouseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QMouseEvent event(c.type, c.at, c.at + QPointF(100, 100), c.button, c.buttons,
                                c.modifiers);
        EXPECT_EQ(kit::qt::TranslateMouse(event), c.expected);
    }
    // The packed point reads back signed.
    const LPARAM negative = kit::qt::PointLParam(QPoint(-5, -7));
    EXPECT_EQ(GET_X_LPARAM(negative), -5);
    EXPECT_EQ(GET_Y_LPARAM(negative), -7);
}

TEST(InputTranslate, WheelCarriesSignedDeltaKeyStateAndScreenPoint) {
    struct Case {
        const char* name;
        QPoint angle;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        UINT message;
        WPARAM keyState;
        int delta;
    };
    // A vertical angle delta passes through unchanged, even small touchpad steps like 8. A
    // horizontal delta becomes WM_MOUSEHWHEEL with its sign flipped, so 120 gives -120. The key
    // state fills the low word of wParam and the delta the high word.
    const Case cases[] = {
        {"one notch away", {0, 120}, Qt::NoButton, {}, WM_MOUSEWHEEL, 0, 120},
        {"two notches back with ctrl and left button",
         {0, -240},
         Qt::LeftButton,
         Qt::ControlModifier,
         WM_MOUSEWHEEL,
         MK_CONTROL | MK_LBUTTON,
         -240},
        {"a fine-grained touchpad step",
         {0, 8},
         Qt::NoButton,
         Qt::ShiftModifier,
         WM_MOUSEWHEEL,
         MK_SHIFT,
         8},
        {"sideways to the left is negative", {120, 0}, Qt::NoButton, {}, WM_MOUSEHWHEEL, 0, -120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Local (5, 6) and global (105, 206) differ, so the lParam check proves that the global
        // point is used.
        const QWheelEvent event(QPointF(5, 6), QPointF(105, 206), QPoint(), c.angle, c.buttons,
                                c.modifiers, Qt::NoScrollPhase, false);
        const auto message = kit::qt::TranslateWheel(event);
        ASSERT_TRUE(message.has_value());
        EXPECT_EQ(message->message, c.message);
        EXPECT_EQ(GET_KEYSTATE_WPARAM(message->wParam), c.keyState);
        EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(message->wParam), c.delta);
        EXPECT_EQ(message->lParam, MAKELPARAM(105, 206));  // screen coordinates
    }
    // A wheel event with no angle delta in either direction yields no message.
    const QWheelEvent still(QPointF(), QPointF(), QPoint(), QPoint(), Qt::NoButton, {},
                            Qt::NoScrollPhase, false);
    EXPECT_FALSE(kit::qt::TranslateWheel(still).has_value());
}

struct KeyCase {
    const char* name;
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char16_t* text;
    bool autoRepeat;
    // Messages in the order they are produced, usually the key message and then its character.
    std::vector<InputMessage> expected;
};

TEST(InputTranslate, KeysBecomeVirtualKeysWithWindowsBitsThenCharacters) {
    const auto press = QEvent::KeyPress;
    const auto release = QEvent::KeyRelease;
    // Alt alone makes system messages with the context bit, but Ctrl with Alt types plainly, and
    // F10 is a system key without that bit. A release sets both the previous and transition bits
    // and types nothing, while an auto-repeat sets only previous. Ctrl+A types control code 1. The
    // virtual key follows the key, so Key_Exclam with Shift reports '1'. Text with Key_unknown
    // yields only the character, and Delete's 0x7F text yields no character.
    const KeyCase cases[] = {
        {"letter", press, Qt::Key_A, {}, u"a", false, {{WM_KEYDOWN, 'A', 1}, {WM_CHAR, 'a', 1}}},
        {"shifted letter",
         press,
         Qt::Key_A,
         Qt::ShiftModifier,
         u"A",
         false,
         {{WM_KEYDOWN, 'A', 1}, {WM_CHAR, 'A', 1}}},
        {"ctrl letter types its control code",
         press,
         Qt::Key_A,
         Qt::ControlModifier,
         u"a",
         false,
         {{WM_KEYDOWN, 'A', 1}, {WM_CHAR, 0x01, 1}}},
        {"alt letter is a system key",
         press,
         Qt::Key_F,
         Qt::AltModifier,
         u"f",
         false,
         {{WM_SYSKEYDOWN, 'F', 1 | kContext}, {WM_SYSCHAR, 'f', 1 | kContext}}},
        {"alt itself",
         press,
         Qt::Key_Alt,
         Qt::AltModifier,
         u"",
         false,
         {{WM_SYSKEYDOWN, VK_MENU, 1 | kContext}}},
        {"ctrl+alt (AltGr) types plainly",
         press,
         Qt::Key_Q,
         Qt::ControlModifier | Qt::AltModifier,
         u"@",
         false,
         {{WM_KEYDOWN, 'Q', 1}, {WM_CHAR, '@', 1}}},
        {"F10 is a system key", press, Qt::Key_F10, {}, u"", false, {{WM_SYSKEYDOWN, 0x79, 1}}},
        {"arrow is extended",
         press,
         Qt::Key_Left,
         {},
         u"",
         false,
         {{WM_KEYDOWN, VK_LEFT, 1 | kExtended}}},
        {"arrow release sets previous and transition",
         release,
         Qt::Key_Left,
         {},
         u"",
         false,
         {{WM_KEYUP, VK_LEFT, 1 | kExtended | kPrevious | kTransition}}},
        {"held key repeats with the previous bit",
         press,
         Qt::Key_A,
         {},
         u"a",
         true,
         {{WM_KEYDOWN, 'A', 1 | kPrevious}, {WM_CHAR, 'a', 1 | kPrevious}}},
        {"return",
         press,
         Qt::Key_Return,
         {},
         u"\r",
         false,
         {{WM_KEYDOWN, VK_RETURN, 1}, {WM_CHAR, 0x0D, 1}}},
        {"keypad enter is extended",
         press,
         Qt::Key_Enter,
         Qt::KeypadModifier,
         u"\r",
         false,
         {{WM_KEYDOWN, VK_RETURN, 1 | kExtended}, {WM_CHAR, 0x0D, 1}}},
        {"escape",
         press,
         Qt::Key_Escape,
         {},
         u"\x1b",
         false,
         {{WM_KEYDOWN, VK_ESCAPE, 1}, {WM_CHAR, 0x1B, 1}}},
        {"tab", press, Qt::Key_Tab, {}, u"\t", false, {{WM_KEYDOWN, VK_TAB, 1}, {WM_CHAR, 9, 1}}},
        {"delete types nothing",
         press,
         Qt::Key_Delete,
         {},
         u"\x7f",
         false,
         {{WM_KEYDOWN, VK_DELETE, 1 | kExtended}}},
        {"shifted digit keeps its key",
         press,
         Qt::Key_Exclam,
         Qt::ShiftModifier,
         u"!",
         false,
         {{WM_KEYDOWN, '1', 1}, {WM_CHAR, '!', 1}}},
        {"keypad digit",
         press,
         Qt::Key_5,
         Qt::KeypadModifier,
         u"5",
         false,
         {{WM_KEYDOWN, 0x65, 1}, {WM_CHAR, '5', 1}}},
        {"function key", press, Qt::Key_F1, {}, u"", false, {{WM_KEYDOWN, VK_F1, 1}}},
        {"punctuation",
         press,
         Qt::Key_Comma,
         {},
         u",",
         false,
         {{WM_KEYDOWN, 0xBC, 1}, {WM_CHAR, ',', 1}}},
        {"text without a key", press, Qt::Key_unknown, {}, u"中", false, {{WM_CHAR, 0x4E2D, 1}}},
        {"release types nothing",
         release,
         Qt::Key_A,
         {},
         u"a",
         false,
         {{WM_KEYUP, 'A', 1 | kPrevious | kTransition}}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's UTF-16 literal becomes the event's QString, so the CJK character reaches the
        // translator intact.
        const QKeyEvent event(c.type, c.key, c.modifiers, QString::fromUtf16(c.text), c.autoRepeat);
        EXPECT_EQ(kit::qt::TranslateKey(event), c.expected);
    }
}

TEST(InputTranslate, CommittedTextGivesOneCharacterPerCodePoint) {
    // The emoji is a surrogate pair in UTF-16 yet yields one WM_CHAR carrying the full code point
    // 0x1F600, so three code points give three messages, each with repeat count 1.
    const auto messages = kit::qt::CharMessages(QString::fromUtf16(u"a\U0001F600中"));
    const std::vector<InputMessage> expected{
        {WM_CHAR, 'a', 1}, {WM_CHAR, 0x1F600, 1}, {WM_CHAR, 0x4E2D, 1}};
    EXPECT_EQ(messages, expected);
}

}  // namespace

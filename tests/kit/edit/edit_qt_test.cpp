// The edit control in a real host window on the offscreen platform: text
// from an input method (composition, then commit) through the host widget,
// the input method's questions answered from the focused edit, and the
// painted highlight and frame.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QRect>
#include <QVariant>
#include <fstream>
#include <memory>
#include <string>

#include "kit/app/application.h"
#include "kit/core/layout_size.h"
#include "kit/ctrl/plain_look.h"
#include "kit/edit/srich_edit.h"
#include "kit/gfx/gfx_res.h"
#include "kit/host/shost_wnd.h"
#include "kit/qt/host_widget.h"
#include "kit/qt/qt_backend.h"
#include "kit/registry/register_edit.h"
#include "kit/res/embedded_files.h"
#include "kit/skin/skin_pool.h"
#include "platform/utf.h"
#include "tests/kit/qt/qt_test_support.h"
#include "tests/support/test_media.h"

// Drives the edit control inside a real host window on Qt's offscreen platform and checks what the
// host widget shows an input method and what it paints. The fixture switches the default layout
// unit to dp and empties the skin pool and font cache. It writes a two-edit layout and an index
// naming it XML_EDIT into a temporary folder, registers that folder and the application's embedded
// resources as providers, then builds, shows and settles the host. One test sends composition,
// cursor and commit events through the host widget and compares each inputMethodQuery answer with
// the focused edit's caret, text and cursor. The other renders the host and samples pixels.
KIT_DECLARE_EMBEDDED_FILES(KitHostTestResources);

namespace {

using namespace kit;
using namespace kittest::qt;

constexpr char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<SOUI title="Edits" width="300" height="160">
  <root name="root" colorBkgnd="#FFFFFF">
    <edit name="ed" pos="10,10" size="200,30"/>
    <edit name="fixed" pos="10,60" size="200,30" readOnly="1" text="fixed"/>
  </root>
</SOUI>
)";

// Converts an edge rectangle to Qt's origin-plus-size form, so a caret (12,20)-(13,38) becomes
// QRect(12,20,1,18) and compares equal to the widget's answer.
QRect ToQRect(const CRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

class EditQt : public ::testing::Test {
protected:
    // The previous default unit is saved before the switch so the destructor can restore it. The
    // skin pool and font cache are emptied so sizes and fonts from earlier tests do not leak into
    // this layout.
    EditQt() : m_previousUnit(SLayoutSize::GetDefaultUnit()) {
        SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
        SSkinPoolMgr::Instance().Reset();
        ClearFontCache();
        app = std::make_unique<SApplication>(kit::qt::QtBackend::Current()->RenderFactory(),
                                             &KitHostTestResources(), L"KitEditTest");
        RegisterEditControls(*app);
        // The index maps the name XML_EDIT to edit.xml, and the host below is built from
        // "LAYOUT:XML_EDIT", so both files must exist before the file provider is initialised on
        // the folder.
        std::ofstream(files.File("edit.xml")) << kLayout;
        std::ofstream(files.File("uires.idx"))
            << "<resource><LAYOUT><file name=\"XML_EDIT\" path=\"edit.xml\"/></LAYOUT></resource>";
        layouts = CreateResProvider(RES_FILE);
        const std::wstring folder = platform::Utf8ToWide(files.path().string());
        // The provider takes the folder path as a wide string through WPARAM; `folder` outlives
        // the call because it stays in scope until the constructor returns.
        layouts->Init(reinterpret_cast<WPARAM>(folder.c_str()), 0);
        app->AddResProvider(layouts, nullptr);
        provider = CreateResProvider(RES_PE);
        provider->Init(reinterpret_cast<WPARAM>(app->GetInstance()), 0);
        app->AddResProvider(provider, L"UIDEF:XML_INIT");
        host = std::make_unique<SHostWnd>(L"LAYOUT:XML_EDIT");
        hwnd = host->CreateEx(nullptr, WS_POPUP, 0, 40, 40, 0, 0);
        host->ShowWindow(SW_SHOW);
        // Lets the queued show and layout work run, so the edits have their final rectangles
        // before any test reads them.
        ProcessPending();
    }
    ~EditQt() override {
        // DestroyWindow runs only while the handle is still a window. The following ProcessPending
        // lets deferred teardown finish before the skin pool and font cache are cleared, and the
        // saved unit is restored last.
        if (host && IsWindow(hwnd)) host->DestroyWindow();
        host.reset();
        ProcessPending();
        SSkinPoolMgr::Instance().Reset();
        ClearFontCache();
        SLayoutSize::SetDefaultUnit(m_previousUnit);
    }

    // A missing child records a non-fatal failure and returns null, so the next use of the pointer
    // is where the test stops.
    SRichEdit* Edit(const wchar_t* name) {
        auto* edit = host->FindChildByName2<SRichEdit>(name);
        EXPECT_NE(edit, nullptr);
        return edit;
    }

    fhtest::TempDir files;
    std::unique_ptr<SApplication> app;
    SAutoRefPtr<IResProvider> layouts;
    SAutoRefPtr<IResProvider> provider;
    std::unique_ptr<SHostWnd> host;
    HWND hwnd = nullptr;

private:
    // Default unit in force when the fixture was built; the destructor puts it back.
    LayoutUnit m_previousUnit;
};

TEST_F(EditQt, InputMethodComposesAtTheCaretAndCommitsChineseText) {
    SRichEdit* edit = Edit(L"ed");
    kit::qt::QtHostWidget* widget = HostWidget(hwnd);
    ASSERT_NE(widget, nullptr);
    // Queries go through a plain const QWidget pointer, the way the input method reaches the
    // widget, and not through the host widget's own type.
    const QWidget* asked = widget;  // as the input method asks
    EXPECT_FALSE(asked->inputMethodQuery(Qt::ImEnabled).toBool()) << "nothing takes text yet";

    // Clicking the edit's centre gives it the focus, which is what turns ImEnabled on and makes
    // the reported cursor rectangle the edit's caret.
    Click(hwnd, edit->GetWindowRect().CenterPoint());
    ASSERT_TRUE(edit->IsFocused());
    EXPECT_TRUE(asked->inputMethodQuery(Qt::ImEnabled).toBool());
    EXPECT_EQ(asked->inputMethodQuery(Qt::ImCursorRectangle).toRect(),
              ToQRect(edit->GetCaretRect()));

    // An empty commit with a preedit only composes: the text stays empty while GetComposition
    // holds the preedit.
    CommitText(hwnd, L"", L"zhong");
    EXPECT_EQ(edit->GetComposition(), L"zhong");
    EXPECT_EQ(edit->GetWindowText(), L"");
    // The candidate window goes to the end of the composition.
    const QRect composing = asked->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_EQ(composing, ToQRect(edit->GetCaretRect()));
    // The preedit has width, so the caret at its end lies right of the text area's left edge.
    EXPECT_GT(composing.left(), edit->GetTextRect().left);

    // A cursor inside the composition moves the caret there.
    QInputMethodEvent partly(QStringLiteral("zhongw"),
                             {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 2, 1)});
    QCoreApplication::sendEvent(widget, &partly);
    EXPECT_EQ(edit->GetComposition(), L"zhongw");
    EXPECT_LT(asked->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), composing.left());

    CommitText(hwnd, L"中文");
    EXPECT_EQ(edit->GetWindowText(), L"中文");
    EXPECT_EQ(edit->GetComposition(), L"");
    EXPECT_EQ(edit->GetCaretIndex(), 2);
    const QRect caret = asked->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_EQ(caret, ToQRect(edit->GetCaretRect()));
    // At the caret: right of the two characters, inside the edit.
    EXPECT_TRUE(ToQRect(edit->GetTextRect()).contains(caret.center()));
    // Two wide characters put the caret more than 10 pixels past the text area's left edge, while
    // its centre stays inside the area.
    EXPECT_GT(caret.left(), edit->GetTextRect().left + 10);
    EXPECT_EQ(asked->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("中文"));
    EXPECT_EQ(asked->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);

    // Typed keys go on from there.
    Type(hwnd, L"ab");
    EXPECT_EQ(edit->GetWindowText(), L"中文ab");

    // A read-only edit takes no text from input methods.
    Click(hwnd, Edit(L"fixed")->GetWindowRect().CenterPoint());
    EXPECT_FALSE(asked->inputMethodQuery(Qt::ImEnabled).toBool());
    CommitText(hwnd, L"字");
    EXPECT_EQ(Edit(L"fixed")->GetWindowText(), L"fixed");
}

TEST_F(EditQt, PaintsTheSelectionAndTheFocusFrame) {
    SRichEdit* edit = Edit(L"ed");
    edit->SetWindowText(L"视频压缩 video");
    // The click gives the edit focus before SetSel, and the selection spans the four wide
    // characters at the start of the text.
    Click(hwnd, edit->GetWindowRect().CenterPoint());
    edit->SetSel(0, 4);
    const QImage image = RenderHost(hwnd);
    const CPoint from = edit->PosFromChar(0);
    const CPoint to = edit->PosFromChar(4);
    // Guards the sampling below: the highlight must be more than 8 pixels wide so its midpoint
    // falls inside it.
    ASSERT_GT(to.x, from.x + 8);
    // The highlight's top row, above the glyphs.
    EXPECT_EQ(PixelAt(image, (from.x + to.x) / 2, from.y), RGBOPAQUE(0x33, 0x8F, 0xFF));
    // Past the selection the field is white.
    const CRect client = edit->GetClientRect();
    EXPECT_EQ(PixelAt(image, client.right - 4, client.top + 3), RGBOPAQUE(0xFF, 0xFF, 0xFF));
    // The focused frame.
    EXPECT_EQ(PixelAt(image, client.left, client.CenterPoint().y), plain::kAccent);
}

}  // namespace

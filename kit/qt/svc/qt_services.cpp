/*
 * Installs Qt platform services and a message-box presenter for the base library, and moves
 * off-thread boxes to the UI thread. QtPlatformServices owns every service in Impl, points
 * m_services at them and installs them, keeping the previous set to restore in its destructor; it
 * does the same with the presenter. A presenter call off the UI thread is sent to a helper window,
 * whose callback shows the box through the installed message-box service. ShowQtMessageBox maps an
 * MB_* type to a QMessageBox and maps the clicked button back to an ID* code.
 */
#include "kit/qt/svc/qt_services.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/system/message_box.h"
#include "kit/app/application.h"
#include "kit/core/ui_thread.h"
#include "kit/qt/svc/qt_clipboard.h"
#include "kit/qt/svc/qt_file_dialogs.h"
#include "kit/qt/svc/qt_modal_run.h"
#include "kit/qt/svc/qt_shell_open.h"
#include "kit/qt/svc/qt_tray_icon.h"
#include "kit/svc/message_box.h"
#include "platform/utf.h"
#include "platform/window_messages.h"

namespace kit::qt {
namespace {

// The helper window's private message; its wParam carries a pointer to a BoxRequest.
constexpr platform::UINT kShowBox = platform::WM_USER + 0x5B;

// Holds references to the caller's strings, so a request is valid only during the Show call that
// built it.
struct BoxRequest {
    HWND owner;
    const std::wstring& text;
    const std::wstring& caption;
    UINT type;
};

// Last resort when no box can be shown: one line with the caption in brackets, then the text.
void ToStderr(const std::wstring& text, const std::wstring& caption) {
    std::fprintf(stderr, "[%s] %s\n", platform::WideToUtf8(caption).c_str(),
                 platform::WideToUtf8(text).c_str());
}

// The kit's own box; before the kit's application exists (a library that
// fails to load during start-up), Qt's.
class QtMessageBoxes final : public IMessageBoxService {
public:
    int Show(HWND owner, const std::wstring& text, const std::wstring& caption,
             UINT type) override {
        if (SApplication::getSingletonPtr()) {
            return static_cast<int>(ShowKitMessageBox(owner, text, caption, type));
        }
        return ShowQtMessageBox(text, caption, type);
    }
};

class KitPresenter final : public ShareCode::IMessageBoxPresenter {
public:
    // The helper is created when the presenter is, inside the QtPlatformServices constructor,
    // which asserts it runs on the UI thread.
    KitPresenter() {
        m_helper = platform::CreateWindowHandle(
            [](platform::UINT msg, platform::WPARAM wParam, platform::LPARAM) -> platform::LRESULT {
                // Other messages, and a null request, answer 0. A box's result becomes the send's
                // return value.
                if (msg != kShowBox || !wParam) return 0;
                const auto& request = *reinterpret_cast<const BoxRequest*>(wParam);
                return GetMessageBoxService().Show(request.owner, request.text, request.caption,
                                                   request.type);
            });
    }
    ~KitPresenter() override { platform::DestroyWindow(m_helper); }
    KitPresenter(const KitPresenter&) = delete;
    KitPresenter& operator=(const KitPresenter&) = delete;

    void Show(ShareCode::MessageBoxOwner owner, const std::wstring& text,
              const std::wstring& caption, unsigned type) override {
        const BoxRequest request{reinterpret_cast<HWND>(owner), text, caption, type};
        // On the UI thread the box is shown directly, with no message round trip, and its result
        // is dropped.
        if (IsUiThread()) {
            GetMessageBoxService().Show(request.owner, text, caption, type);
            return;
        }
        // The request lives on this stack until the send returns.
        if (!platform::SendMessage(m_helper, kShowBox, reinterpret_cast<platform::WPARAM>(&request),
                                   0)) {
            // A zero result is taken to mean the UI thread did not answer, so the text goes to
            // standard error instead.
            ToStderr(text, caption);
        }
    }

private:
    HWND m_helper = nullptr;
};

}  // namespace

// Example: with ids {IDYES, IDNO} and MB_DEFBUTTON2, (type & MB_DEFMASK) >> 8 is 1, so No becomes
// the default button.
int ShowQtMessageBox(const std::wstring& text, const std::wstring& caption, UINT type) {
    static constexpr std::pair<int, QMessageBox::StandardButton> kButtons[] = {
        {IDOK, QMessageBox::Ok},         {IDCANCEL, QMessageBox::Cancel},
        {IDABORT, QMessageBox::Abort},   {IDRETRY, QMessageBox::Retry},
        {IDIGNORE, QMessageBox::Ignore}, {IDYES, QMessageBox::Yes},
        {IDNO, QMessageBox::No},
    };
    QMessageBox box;
    box.setWindowTitle(QString::fromStdWString(caption));
    box.setText(QString::fromStdWString(text));
    // Only these four icon values set an icon; any other value leaves the box without one.
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONEXCLAMATION:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONASTERISK:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    const std::vector<int> ids = SMessageBox::ButtonsOf(type);
    // Ids missing from kButtons add no button. Buttons are added in ids order.
    for (const int id : ids) {
        for (const auto& [known, button] : kButtons) {
            if (known == id) box.addButton(button);
        }
    }
    const size_t defaultIndex = (type & MB_DEFMASK) >> 8;
    // A default index past the end of the list falls back to the first button.
    const int defaultId = ids[defaultIndex < ids.size() ? defaultIndex : 0];
    const int escapeId = SMessageBox::EscapeResultOf(type);
    for (const auto& [id, button] : kButtons) {
        if (id == defaultId) box.setDefaultButton(button);
        if (id == escapeId) box.setEscapeButton(button);
    }
    if (type & MB_SYSTEMMODAL) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // ExecModal's own result is ignored, and the answer comes from the clicked button. With no
    // click (Esc, a refused run, or one ended by the program), escapeId is returned.
    ExecModal(box);
    const QAbstractButton* clicked = box.clickedButton();
    for (const auto& [id, button] : kButtons) {
        if (clicked && clicked == box.button(button)) return id;
    }
    return escapeId;
}

// Holds every service the installed SPlatformServices points to, so the services live exactly as
// long as this object. previousPresenter is restored by the destructor.
struct QtPlatformServices::Impl {
    QtMessageBoxes messageBoxes;
    QtClipboard clipboard;
    QtFileDialogs fileDialogs;
    QtTrayIconFactory trayIcons;
    QtShellOpen shell;
    KitPresenter presenter;
    ShareCode::IMessageBoxPresenter* previousPresenter = nullptr;
};

QtPlatformServices::QtPlatformServices() : m_impl(std::make_unique<Impl>()) {
    KIT_ASSERT_UI_THREAD();
    m_services.messageBox = &m_impl->messageBoxes;
    m_services.clipboard = &m_impl->clipboard;
    m_services.fileDialogs = &m_impl->fileDialogs;
    m_services.trayIcons = &m_impl->trayIcons;
    m_services.shell = &m_impl->shell;
    // The services are installed before the presenter; the destructor undoes the two in reverse
    // order.
    m_previous = SetPlatformServices(m_services);
    m_impl->previousPresenter = ShareCode::SetMessageBoxPresenter(&m_impl->presenter);
}

QtPlatformServices::~QtPlatformServices() {
    ShareCode::SetMessageBoxPresenter(m_impl->previousPresenter);
    SetPlatformServices(m_previous);
}

}  // namespace kit::qt

/*
 * Implements tray icons over QSystemTrayIcon, creating the Qt icon only on the first Show that
 * finds a tray. The icon, tooltip and notify target are kept in members, so they can be set in any
 * order, before or after Show, and the setters also update an icon that already exists.
 * Activations are mapped to the kit's tray codes and posted to the owner window.
 */
#include "kit/qt/svc/qt_tray_icon.h"

#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "kit/msg/native_window.h"
#include "kit/qt/qt_bitmap.h"

namespace kit::qt {
namespace {

class QtTrayIcon final : public ITrayIcon {
public:
    // Tray availability is read once, when the icon is constructed.
    QtTrayIcon() : m_available(QSystemTrayIcon::isSystemTrayAvailable()) {}

    bool IsAvailable() const override { return m_available; }

    void SetIcon(const IBitmap* icon) override {
        const QImage image = ImageOf(icon);
        // A null image clears the icon. copy() gives the pixmap its own pixel data rather than
        // sharing the image's.
        m_icon = image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image.copy()));
        if (m_tray) m_tray->setIcon(m_icon);
    }

    void SetToolTip(const std::wstring& tip) override {
        m_tip = QString::fromStdWString(tip);
        if (m_tray) m_tray->setToolTip(m_tip);
    }

    void SetNotify(HWND owner, UINT message, UINT id) override {
        m_owner = owner;
        m_message = message;
        m_id = id;
    }

    bool Show() override {
        if (!m_available) return false;
        if (!m_tray) {
            m_tray = std::make_unique<QSystemTrayIcon>();
            m_tray->setIcon(m_icon);
            m_tray->setToolTip(m_tip);
            // The tray is the connection's context, so the connection ends with it. The lambda
            // captures this, and this owns m_tray.
            QObject::connect(m_tray.get(), &QSystemTrayIcon::activated, m_tray.get(),
                             [this](QSystemTrayIcon::ActivationReason reason) { Notify(reason); });
        }
        m_tray->show();
        // Returns whether the icon actually became visible, which can be false even when the tray
        // was reported available.
        return m_tray->isVisible();
    }

    void Hide() override {
        if (m_tray) m_tray->hide();
    }

    bool IsVisible() const override { return m_tray && m_tray->isVisible(); }

private:
    // Other reasons, such as a middle click, post nothing. Nothing is posted until SetNotify has
    // given a non-null owner and a nonzero message.
    void Notify(QSystemTrayIcon::ActivationReason reason) const {
        LPARAM what = 0;
        switch (reason) {
            case QSystemTrayIcon::Trigger:
                what = kTrayLeftClick;
                break;
            case QSystemTrayIcon::DoubleClick:
                what = kTrayDoubleClick;
                break;
            case QSystemTrayIcon::Context:
                what = kTrayContextMenu;
                break;
            default:
                return;
        }
        // wParam carries the id given to SetNotify, and lParam carries the kind of click.
        if (m_owner && m_message) PostMessage(m_owner, m_message, m_id, what);
    }

    bool m_available;
    QIcon m_icon;
    QString m_tip;
    HWND m_owner = nullptr;
    UINT m_message = 0;
    UINT m_id = 0;
    std::unique_ptr<QSystemTrayIcon> m_tray;
};

}  // namespace

bool QtTrayIconFactory::IsAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

std::unique_ptr<ITrayIcon> QtTrayIconFactory::CreateTrayIcon() {
    return std::make_unique<QtTrayIcon>();
}

}  // namespace kit::qt

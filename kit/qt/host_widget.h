#pragma once

// A host window as a QWidget: a frameless top-level whose pixels come from a
// premultiplied QImage back buffer that the kit paints, and whose input goes,
// as Windows-numbered messages, through the running message loop's filters to
// the window procedure of the kit handle it serves.

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <string>

#include "kit/core/winshim.h"
#include "kit/qt/opaque_look.h"

namespace kit::qt {

// How a host looks and behaves; read from Win32-like styles.
struct HostFlags {
    bool translucent = false;  // per-pixel alpha (a layered window)
    bool toolWindow = false;   // no taskbar entry
    bool appWindow = false;    // a taskbar entry: a normal application window
    bool topmost = false;      // above other windows
    bool noActivate = false;   // never takes activation or keyboard focus
    bool popup = false;        // a pop-up (menu, drop-down, tooltip)

    static HostFlags FromStyles(DWORD style, DWORD exStyle);
};

class QtHostWidget : public QWidget {
public:
    // Brings the back buffer up to date inside `dirty` (buffer coordinates
    // equal client coordinates). The buffer has been cleared there.
    using PaintHandler = std::function<void(QImage& buffer, const QRect& dirty)>;

    QtHostWidget(HWND hwnd, const HostFlags& flags);
    ~QtHostWidget() override;

    HWND Hwnd() const { return m_hwnd; }
    const HostFlags& Flags() const { return m_flags; }
    // Stops all messages to the handle (it is being destroyed).
    void Detach();
    // The host this window belongs to (null: none). An owned window stays
    // off the taskbar, and a see-through one (a dialog's mask) shows its
    // owner's own rendering under it where the screen does not blend.
    void SetOwnerHost(QtHostWidget* owner);
    // The shown, enabled window that takes activation and that this one
    // owns, directly or through disabled ones (a dialog owned by its mask,
    // owned by the dialog's owner); the one furthest down such a chain.
    // Null when there is none.
    QtHostWidget* EnabledOwnedWindow() const;

    void SetPaintHandler(PaintHandler handler);
    // Marks part of the client area for painting (null: all of it).
    void Invalidate(const QRect* rect = nullptr);
    // Paints what is marked into the back buffer now.
    void PaintPending();
    // The back buffer with everything painted again.
    QImage RenderToImage();
    const QImage& BackBuffer() const { return m_buffer; }

    // Moves and sizes the window (screen coordinates of the client area) and
    // tells the procedure (WM_MOVE, WM_SIZE) also while it is hidden.
    void Place(const QRect& place);
    // Takes the smallest size the procedure allows (WM_GETMINMAXINFO) as the
    // widget's minimum, so the window manager (WM_NORMAL_HINTS) and our own
    // resize hold it; never more than the work area of the screen at `place`
    // (null: where the window is).
    void UpdateMinimumSize(const QRect* place = nullptr);

    // Win32 ShowWindow on this window; true when it was visible before.
    bool ShowCommand(int command);
    // HWND_TOPMOST / HWND_NOTOPMOST: changing this re-creates the native
    // window, which is shown again as it was.
    void SetTopmost(bool topmost);

    // The caret rectangle (client coordinates) an input method places its
    // candidate window at; enabling turns text input through input methods on.
    // A focused kit window that takes text answers both itself
    // (WM_IME_REQUEST, kit/host/shost_wnd.h); these serve when none does.
    void SetInputMethodEnabled(bool enabled);
    void SetImeCaretRect(const QRect& rect);

    // Moves the window with the pointer while the left button stays down: the
    // window system's move where it offers one, else by following the
    // pointer; from the first move past the drag distance, so that a double
    // click stays a double click.
    bool StartMove();
    // Resizes the window from the given edges while the left button stays
    // down, likewise.
    bool StartResize(Qt::Edges edges);

    // Keeps mouse input coming to this window with no button held, too.
    void SetCapture(bool capture);
    // The pointer's shape over the window ("arrow", "hand", "ibeam", "wait",
    // "cross", "sizewe", "sizens", "sizenwse", "sizenesw", "sizeall", "help",
    // "no"); unknown names show the arrow.
    void SetCursorName(const std::wstring& name);

    // Whether a key (virtual key) is held, as far as host windows saw.
    static bool IsVirtualKeyDown(UINT vk);
    // The last pointer position a host saw, in screen coordinates.
    static QPoint LastPointerPosition();

    // Follows the window's screen: WM_DPICHANGED when the logical DPI it is
    // shown at changes. Needs the native window (see createWinId).
    void WatchScreen();
    void CheckDpi();
    int Dpi() const { return m_dpi; }

    // How a translucent window shows (kit/qt/opaque_look.h): as painted
    // where the screen blends, else opaque. Chosen each time it is shown.
    OpaqueLook::Kind LookKind() const { return m_look.GetKind(); }
    // What the window shows of `rect` (client coordinates) by its look, and
    // where it shows anything at all.
    QImage ShownPicture(const QRect& rect) const;
    QRegion ShownRegion() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    void DispatchMouse(QMouseEvent* event);
    void FollowPointer(const QPoint& global);
    // Starts the move StartMove armed once the pointer is far enough from
    // the press; true when it started.
    bool BeginArmedMove(const QPoint& global);
    void ReleaseLostButtons(Qt::MouseButtons held, const QPointF& position);
    void ResizeBuffer();
    void SyncBufferSize();
    void SendSize();
    // Asks whether the screen blends and takes the look for it; before the
    // window is mapped, so that a picture of what lies under it is clean.
    void ChooseLook();
    // What lies under the window now, in client coordinates: the owner as
    // it renders itself (fresh, whatever the screen still shows of windows
    // that just closed), the screen around it.
    QImage GrabUnder();
    // What the owner shows now of `rect` (its client coordinates): the
    // pixels, where they go in this window and the part of it they cover.
    struct OwnerPart {
        QImage picture;
        QPoint at;
        QRegion clip;
    };
    OwnerPart OwnerShows(const QRect& rect) const;
    // The owner painted `rect` (its client coordinates): a mask over it
    // takes the new pixels.
    void OwnerPainted(const QRect& rect);
    // Tells the windows this one owns that it painted `rect`.
    void TellOwnedOfPaint(const QRect& rect);
    // Whether the window stays off the taskbar and the pager.
    bool SkipsTaskbar() const;
    // Tells the input method to ask again where the caret is and whether the
    // focused kit window takes text.
    void UpdateInputMethod();

    HWND m_hwnd;
    HostFlags m_flags;
    PaintHandler m_paint;
    QImage m_buffer;
    QRegion m_dirty;
    QRect m_imeCaret;
    bool m_composing = false;
    QString m_preedit;  // the composition the kit was last told of
    bool m_painting = false;
    // Buttons whose press reached the kit and whose release has not yet.
    Qt::MouseButtons m_buttonsDown;
    // Following the pointer ourselves (where the window system does not):
    // for a move, the edges that travel are all four.
    Qt::Edges m_follow;
    bool m_moveArmed = false;  // StartMove waits for the pointer to travel
    QPoint m_followStart;      // pointer, screen coordinates
    QRect m_followFrom;        // window geometry at the start
    bool m_grabbed = false;
    QPointF m_lastGlobal;
    int m_dpi = 96;
    bool m_watchingScreen = false;
    QPointer<QtHostWidget> m_owner;
    OpaqueLook m_look;
    bool m_lookStale = false;  // the body is to be found again (resized)
};

}  // namespace kit::qt

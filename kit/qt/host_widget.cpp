#include "kit/qt/host_widget.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>
#include <QVariant>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "kit/core/geometry.h"
#include "kit/host/shost_wnd.h"
#include "kit/msg/message_loop.h"
#include "kit/msg/native_window.h"
#include "kit/qt/compositing.h"
#include "kit/qt/input_translate.h"
#include "kit/qt/qt_platform.h"
#include "kit/qt/screen_dpi.h"
#include "kit/qt/svc/qt_drop.h"
#include "kit/qt/taskbar_hint.h"

namespace kit::qt {

namespace {

constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;

Qt::WindowFlags WindowFlagsOf(const HostFlags& flags) {
    Qt::WindowFlags out = Qt::FramelessWindowHint;
    if (flags.noActivate) {
        // Drop-downs and tooltips: placed exactly, above the rest, never
        // activated (window managers leave this kind alone).
        return out | Qt::ToolTip | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint;
    }
    // Tool windows and pop-ups stay off the taskbar; an application window
    // (the main window, a pop-up too) is a normal one that taskbars and
    // window switchers list.
    out |= (!flags.appWindow && (flags.toolWindow || flags.popup)) ? Qt::Tool : Qt::Window;
    if (flags.topmost) out |= Qt::WindowStaysOnTopHint;
    return out;
}

// Runs `show` without the window taking activation.
template <typename Show>
void ShowQuietly(QWidget& widget, Show show) {
    const bool quiet = widget.testAttribute(Qt::WA_ShowWithoutActivating);
    widget.setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    widget.setAttribute(Qt::WA_ShowWithoutActivating, quiet);
}

QImage EmptyBuffer(QSize size) {
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

HostFlags HostFlags::FromStyles(DWORD style, DWORD exStyle) {
    HostFlags flags;
    flags.translucent = (exStyle & WS_EX_LAYERED) != 0;
    flags.toolWindow = (exStyle & WS_EX_TOOLWINDOW) != 0;
    flags.appWindow = (exStyle & WS_EX_APPWINDOW) != 0;
    flags.topmost = (exStyle & WS_EX_TOPMOST) != 0;
    flags.noActivate = (exStyle & WS_EX_NOACTIVATE) != 0;
    flags.popup = (style & WS_POPUP) != 0;
    return flags;
}

QtHostWidget::QtHostWidget(HWND hwnd, const HostFlags& flags)
    : QWidget(nullptr, WindowFlagsOf(flags)), m_hwnd(hwnd), m_flags(flags) {
    // The kit decides when the program ends, not the last window closing.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_TranslucentBackground, flags.translucent);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAttribute(Qt::WA_OpaquePaintEvent, !flags.translucent);
    setAttribute(Qt::WA_ShowWithoutActivating, flags.noActivate);
    setFocusPolicy(flags.noActivate ? Qt::NoFocus : Qt::StrongFocus);
    setMouseTracking(true);
    // Files dropped here go to the kit's drop targets (kit/qt/svc/qt_drop.h).
    setAcceptDrops(true);
    // Lets a web view of another library find the host of a handle.
    setProperty("kitHwnd", QVariant::fromValue(reinterpret_cast<quintptr>(hwnd)));
    m_buffer = EmptyBuffer(size());
}

QtHostWidget::~QtHostWidget() = default;

void QtHostWidget::Detach() {
    m_hwnd = nullptr;
    m_paint = nullptr;
}

void QtHostWidget::SetOwnerHost(QtHostWidget* owner) {
    const bool skipped = SkipsTaskbar();
    m_owner = owner;
    if (isVisible() && SkipsTaskbar() != skipped) {
        SetSkipTaskbar(*this, SkipsTaskbar(), true);
    }
}

bool QtHostWidget::SkipsTaskbar() const {
    // Only windows of their own (the main window) belong on the taskbar;
    // dialogs, masks, tool windows and pop-ups stay with their owner's entry.
    return !m_owner.isNull() || (!m_flags.appWindow && (m_flags.toolWindow || m_flags.popup));
}

void QtHostWidget::SetPaintHandler(PaintHandler handler) {
    m_paint = std::move(handler);
    Invalidate();
}

void QtHostWidget::Invalidate(const QRect* rect) {
    SyncBufferSize();
    const QRect area = rect ? (*rect & m_buffer.rect()) : m_buffer.rect();
    if (area.isEmpty()) {
        return;
    }
    m_dirty += area;
    update(area);
}

void QtHostWidget::PaintPending() {
    if (m_painting) {
        return;  // asked from inside the paint: what is marked waits its turn
    }
    SyncBufferSize();
    const QRect box = m_dirty.boundingRect() & m_buffer.rect();
    m_dirty = QRegion();
    if (box.isEmpty()) {
        return;
    }
    {
        QPainter clear(&m_buffer);
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        clear.fillRect(box, Qt::transparent);
    }
    if (m_paint && m_hwnd) {
        // The buffer keeps its size while the kit paints into it.
        m_painting = true;
        struct Done {
            bool& painting;
            ~Done() { painting = false; }
        } done{m_painting};
        m_paint(m_buffer, box);
    }
    TellOwnedOfPaint(box);
}

void QtHostWidget::TellOwnedOfPaint(const QRect& rect) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* owned = dynamic_cast<QtHostWidget*>(window);
        if (owned && owned != this && owned->m_owner == this) {
            owned->OwnerPainted(rect);
        }
    }
}

QtHostWidget* QtHostWidget::EnabledOwnedWindow() const {
    QtHostWidget* found = nullptr;
    int foundDepth = 0;
    std::vector<std::pair<const QtHostWidget*, int>> owners{{this, 0}};
    const QWidgetList windows = QApplication::topLevelWidgets();
    while (!owners.empty()) {
        const auto [owner, depth] = owners.back();
        owners.pop_back();
        for (QWidget* window : windows) {
            auto* owned = dynamic_cast<QtHostWidget*>(window);
            if (!owned || owned == this || owned->m_owner != owner || !owned->isVisible()) {
                continue;
            }
            if (!owned->isEnabled()) {
                // A mask: what it waits for lies further down.
                owners.emplace_back(owned, depth + 1);
            } else if (!owned->m_flags.noActivate && (!found || depth + 1 > foundDepth)) {
                found = owned;
                foundDepth = depth + 1;
            }
        }
    }
    return found;
}

void QtHostWidget::OwnerPainted(const QRect& rect) {
    if (m_look.GetKind() != OpaqueLook::Kind::backdrop || !isVisible() || !m_owner) {
        return;
    }
    const OwnerPart part = OwnerShows(rect);
    if (part.clip.isEmpty()) {
        return;
    }
    m_look.RenewBackdrop(part.picture, part.at, part.clip);
    update(part.clip.boundingRect());
}

QImage QtHostWidget::RenderToImage() {
    Invalidate();
    PaintPending();
    return m_buffer.copy();
}

bool QtHostWidget::ShowCommand(int command) {
    const bool wasVisible = isVisible();
    const bool activate = !m_flags.noActivate;
    switch (command) {
        case SW_HIDE:
            hide();
            break;
        case SW_SHOWMINIMIZED:
            showMinimized();
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            ShowQuietly(*this, [this] { showMinimized(); });
            break;
        case SW_SHOWMAXIMIZED:
            showMaximized();
            if (activate) activateWindow();
            break;
        case SW_SHOWNOACTIVATE:
            ShowQuietly(*this, [this] { isMinimized() ? showNormal() : show(); });
            break;
        case SW_SHOWNA:
            ShowQuietly(*this, [this] { show(); });
            break;
        case SW_SHOW:
            show();
            if (activate) activateWindow();
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
        case SW_SHOWDEFAULT:
        default:
            if (isMinimized() || isMaximized()) {
                showNormal();
            } else {
                show();
            }
            if (activate) activateWindow();
            break;
    }
    return wasVisible;
}

void QtHostWidget::SetTopmost(bool topmost) {
    if (m_flags.topmost == topmost) {
        return;
    }
    m_flags.topmost = topmost;
    const bool visible = isVisible();
    const QRect place = geometry();
    setWindowFlag(Qt::WindowStaysOnTopHint, topmost);  // hides the window
    setGeometry(place);
    if (visible) {
        ShowQuietly(*this, [this] { show(); });
    }
}

void QtHostWidget::SetInputMethodEnabled(bool enabled) {
    setAttribute(Qt::WA_InputMethodEnabled, enabled);
    if (hasFocus()) {
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    }
}

void QtHostWidget::SetImeCaretRect(const QRect& rect) {
    m_imeCaret = rect;
    if (hasFocus()) {
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
    }
}

bool QtHostWidget::StartMove() {
    if (!(m_buttonsDown & Qt::LeftButton)) {
        return false;
    }
    // The move starts once the pointer travels: a window-system move begun
    // at the press takes the release and the next press with it, and a
    // double click on the caption would never arrive.
    m_moveArmed = true;
    m_followStart = m_lastGlobal.toPoint();
    m_followFrom = geometry();
    return true;
}

bool QtHostWidget::BeginArmedMove(const QPoint& global) {
    if ((global - m_followStart).manhattanLength() <
        QGuiApplication::styleHints()->startDragDistance()) {
        return false;
    }
    m_moveArmed = false;
    if (QWindow* window = windowHandle(); window && window->startSystemMove()) {
        return true;
    }
    m_follow = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
    return true;
}

bool QtHostWidget::StartResize(Qt::Edges edges) {
    if (!(m_buttonsDown & Qt::LeftButton) || !edges) {
        return false;
    }
    UpdateMinimumSize();
    if (QWindow* window = windowHandle(); window && window->startSystemResize(edges)) {
        return true;
    }
    m_follow = edges;
    m_followStart = m_lastGlobal.toPoint();
    m_followFrom = geometry();
    return true;
}

void QtHostWidget::FollowPointer(const QPoint& global) {
    const QPoint delta = global - m_followStart;
    QRect place = m_followFrom;
    const bool move = m_follow == (Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    if (move) {
        place.translate(delta);
    } else {
        const QSize least = minimumSize().expandedTo(QSize(1, 1));
        if (m_follow & Qt::LeftEdge) {
            place.setLeft(std::min(place.left() + delta.x(), place.right() + 1 - least.width()));
        }
        if (m_follow & Qt::RightEdge) {
            place.setRight(std::max(place.right() + delta.x(), place.left() + least.width() - 1));
        }
        if (m_follow & Qt::TopEdge) {
            place.setTop(std::min(place.top() + delta.y(), place.bottom() + 1 - least.height()));
        }
        if (m_follow & Qt::BottomEdge) {
            place.setBottom(std::max(place.bottom() + delta.y(), place.top() + least.height() - 1));
        }
    }
    setGeometry(place);
}

void QtHostWidget::SetCapture(bool capture) {
    // While a button is held the window system keeps the pointer with the
    // window anyway; a grab is for capture without one. Platforms without
    // grabs (offscreen) only know the held-button kind.
    if (capture && !m_grabbed && !m_buttonsDown && !IsHeadlessPlatform()) {
        m_grabbed = true;
        grabMouse();
    } else if (!capture && m_grabbed) {
        m_grabbed = false;
        releaseMouse();
    }
}

void QtHostWidget::SetCursorName(const std::wstring& name) {
    static const std::pair<const wchar_t*, Qt::CursorShape> kShapes[] = {
        {L"arrow", Qt::ArrowCursor},        {L"hand", Qt::PointingHandCursor},
        {L"ibeam", Qt::IBeamCursor},        {L"wait", Qt::WaitCursor},
        {L"cross", Qt::CrossCursor},        {L"sizewe", Qt::SizeHorCursor},
        {L"sizens", Qt::SizeVerCursor},     {L"sizenwse", Qt::SizeFDiagCursor},
        {L"sizenesw", Qt::SizeBDiagCursor}, {L"sizeall", Qt::SizeAllCursor},
        {L"help", Qt::WhatsThisCursor},     {L"no", Qt::ForbiddenCursor},
    };
    Qt::CursorShape shape = Qt::ArrowCursor;
    for (const auto& [known, qtShape] : kShapes) {
        if (name == known) {
            shape = qtShape;
            break;
        }
    }
    if (cursor().shape() != shape) {
        setCursor(shape);
    }
}

namespace {

// What host windows saw of the keyboard and the pointer (UI thread only).
struct InputState {
    std::set<UINT> keysDown;
    QPoint pointer;
};

InputState& SeenInput() {
    static InputState state;
    return state;
}

}  // namespace

bool QtHostWidget::IsVirtualKeyDown(UINT vk) {
    switch (vk) {
        case VK_SHIFT:
            return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
        case VK_CONTROL:
            return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
        case VK_MENU:
            return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
        case VK_LBUTTON:
            return QGuiApplication::mouseButtons() & Qt::LeftButton;
        case VK_RBUTTON:
            return QGuiApplication::mouseButtons() & Qt::RightButton;
        case 0x04:  // VK_MBUTTON
            return QGuiApplication::mouseButtons() & Qt::MiddleButton;
        default:
            return SeenInput().keysDown.count(vk) != 0;
    }
}

QPoint QtHostWidget::LastPointerPosition() {
    return SeenInput().pointer;
}

void QtHostWidget::WatchScreen() {
    QWindow* window = windowHandle();
    if (m_watchingScreen || !window) {
        return;
    }
    m_watchingScreen = true;
    if (const QScreen* current = window->screen()) {
        m_dpi = KitDpi(*current);
    }
    connect(window, &QWindow::screenChanged, this, [this](QScreen*) { CheckDpi(); });
}

void QtHostWidget::CheckDpi() {
    const QWindow* window = windowHandle();
    const QScreen* current = window ? window->screen() : nullptr;
    if (!current) {
        return;
    }
    const int dpi = KitDpi(*current);
    if (dpi == m_dpi) {
        return;
    }
    m_dpi = dpi;
    if (m_hwnd) {
        // As on Windows: both axes' DPI, and the suggested window rectangle
        // (here the current one; the kit resizes by its own scale).
        const QRect frame = frameGeometry();
        RECT suggested{frame.left(), frame.top(), frame.left() + frame.width(),
                       frame.top() + frame.height()};
        SendMessage(m_hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                    reinterpret_cast<LPARAM>(&suggested));
    }
}

// Input from the window system passes the running loop's filters, like a
// posted message; notifications are sent straight to the procedure.
void QtHostWidget::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_hwnd) {
        DispatchMessage(MSG{m_hwnd, message, wParam, lParam});
    }
}

bool QtHostWidget::event(QEvent* event) {
    // Tab belongs to the kit's own focus handling, not to Qt's focus chain.
    if (event->type() == QEvent::KeyPress && isEnabled()) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (HandleHostDragEvent(m_hwnd, event)) {
        return true;
    }
    return QWidget::event(event);
}

void QtHostWidget::paintEvent(QPaintEvent* event) {
    PaintPending();
    if (m_lookStale && m_look.GetKind() == OpaqueLook::Kind::body) {
        m_lookStale = false;
        m_look.Choose(m_buffer, nullptr);
        if (m_look.GetKind() == OpaqueLook::Kind::body) {
            setMask(m_look.Shape());
        }
        update();  // the border moved with the shape
    }
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& rect : event->region()) {
        if (m_look.GetKind() == OpaqueLook::Kind::asPainted) {
            painter.drawImage(rect, m_buffer, rect);
        } else {
            painter.drawImage(rect.topLeft(), m_look.Flatten(m_buffer, rect & m_buffer.rect()));
        }
    }
}

void QtHostWidget::ChooseLook() {
    m_lookStale = false;
    if (!m_flags.translucent || ScreenComposites()) {
        if (m_look.GetKind() != OpaqueLook::Kind::asPainted) {
            m_look.Reset();
            clearMask();
        }
        return;
    }
    Invalidate();
    PaintPending();
    m_look.Choose(m_buffer, [this] { return GrabUnder(); });
    if (m_look.GetKind() == OpaqueLook::Kind::body) {
        setMask(m_look.Shape());
    } else {
        clearMask();
    }
    update();
}

QImage QtHostWidget::GrabUnder() {
    QImage under(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    under.fill(Qt::white);  // where the screen gives no picture
    {
        QPainter painter(&under);
        if (QScreen* shown = screen()) {
            const QRect place = geometry().translated(-shown->geometry().topLeft());
            painter.drawImage(
                QPoint(0, 0),
                shown->grabWindow(0, place.x(), place.y(), place.width(), place.height())
                    .toImage());
        }
    }
    // The screen may still show a window that has just closed over the
    // owner, or the owner before it repainted: its own rendering is current.
    if (m_owner && m_owner->isVisible() && !m_owner->isMinimized()) {
        m_owner->PaintPending();
        const OwnerPart part = OwnerShows(m_owner->BackBuffer().rect());
        QPainter painter(&under);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setClipRegion(part.clip);
        painter.drawImage(part.at, part.picture);
    }
    return under;
}

QtHostWidget::OwnerPart QtHostWidget::OwnerShows(const QRect& rect) const {
    const QPoint offset = m_owner->geometry().topLeft() - geometry().topLeft();
    const QRect part = rect & m_owner->BackBuffer().rect();
    return OwnerPart{m_owner->ShownPicture(part), part.topLeft() + offset,
                     (m_owner->ShownRegion() & part).translated(offset)};
}

QImage QtHostWidget::ShownPicture(const QRect& rect) const {
    return m_look.Flatten(m_buffer, rect & m_buffer.rect());
}

QRegion QtHostWidget::ShownRegion() const {
    return m_look.GetKind() == OpaqueLook::Kind::body ? m_look.Shape() : QRegion(m_buffer.rect());
}

void QtHostWidget::SyncBufferSize() {
    if (!m_painting && m_buffer.size() != size().expandedTo(QSize(1, 1))) {
        ResizeBuffer();
        m_dirty += m_buffer.rect();
    }
}

void QtHostWidget::UpdateMinimumSize(const QRect* place) {
    if (!m_hwnd) {
        return;
    }
    MINMAXINFO info{};
    SendMessage(m_hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    QSize least(std::max(0, static_cast<int>(info.ptMinTrackSize.x)),
                std::max(0, static_cast<int>(info.ptMinTrackSize.y)));
    // A minimum the screen cannot show would push the window off it.
    const QScreen* shown = place ? QGuiApplication::screenAt(place->center()) : nullptr;
    if (!shown) {
        shown = screen();
    }
    if (shown && !shown->availableGeometry().isEmpty()) {
        least = least.boundedTo(shown->availableGeometry().size());
    }
    if (least != minimumSize()) {
        setMinimumSize(least);
    }
}

void QtHostWidget::Place(const QRect& place) {
    UpdateMinimumSize(&place);
    const QRect before = geometry();
    setGeometry(place);
    if (isVisible() || !m_hwnd) {
        return;  // the window system reports the change
    }
    // A hidden widget hears of its new geometry only when shown; Windows
    // tells at once, and the kit lays out before it shows a window.
    setAttribute(Qt::WA_PendingMoveEvent, false);
    setAttribute(Qt::WA_PendingResizeEvent, false);
    if (place.topLeft() != before.topLeft()) {
        SendMessage(m_hwnd, WM_MOVE, 0, MAKELPARAM(place.left(), place.top()));
    }
    if (place.size() != before.size()) {
        SyncBufferSize();
        SendSize();
    }
}

void QtHostWidget::ResizeBuffer() {
    QImage resized = EmptyBuffer(size());
    {
        // Keep what was painted so that a resize shows no empty frame.
        QPainter copy(&resized);
        copy.setCompositionMode(QPainter::CompositionMode_Source);
        copy.drawImage(0, 0, m_buffer);
    }
    m_buffer = std::move(resized);
    m_dirty &= m_buffer.rect();
}

void QtHostWidget::SendSize() {
    if (!m_hwnd) {
        return;
    }
    const WPARAM kind =
        isMinimized() ? SIZE_MINIMIZED : (isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED);
    SendMessage(m_hwnd, WM_SIZE, kind, MAKELPARAM(width(), height()));
}

void QtHostWidget::resizeEvent(QResizeEvent*) {
    Invalidate();  // with a buffer of the new size
    m_lookStale = true;
    SendSize();
}

void QtHostWidget::moveEvent(QMoveEvent*) {
    if (m_hwnd) {
        const QPoint origin = geometry().topLeft();
        SendMessage(m_hwnd, WM_MOVE, 0, MAKELPARAM(origin.x(), origin.y()));
    }
}

void QtHostWidget::DispatchMouse(QMouseEvent* event) {
    m_lastGlobal = event->globalPosition();
    SeenInput().pointer = m_lastGlobal.toPoint();
    if (const auto message = TranslateMouse(*event)) {
        Dispatch(message->message, message->wParam, message->lParam);
    }
}

// A release the window system kept from us (during a move it ran itself, for
// example) still reaches the kit, so that no button stays pressed there.
void QtHostWidget::ReleaseLostButtons(Qt::MouseButtons held, const QPointF& position) {
    const Qt::MouseButtons lost = m_buttonsDown & ~held;
    if (!lost) {
        return;
    }
    m_buttonsDown &= held;
    const LPARAM lParam = PointLParam(position.toPoint());
    const WPARAM state = MouseKeyState(held, QGuiApplication::keyboardModifiers());
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        if (lost & button) {
            if (const auto up = MouseButtonMessage(QEvent::MouseButtonRelease, button)) {
                Dispatch(*up, state, lParam);
            }
        }
    }
}

void QtHostWidget::mousePressEvent(QMouseEvent* event) {
    ReleaseLostButtons(event->buttons(), event->position());
    m_buttonsDown |= event->button();
    DispatchMouse(event);
    UpdateInputMethod();
}

void QtHostWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    m_buttonsDown |= event->button();
    DispatchMouse(event);
    UpdateInputMethod();
}

void QtHostWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_follow = {};
        m_moveArmed = false;
    }
    if (!(m_buttonsDown & event->button())) {
        return;  // its press went elsewhere (or was already released)
    }
    m_buttonsDown &= ~event->button();
    DispatchMouse(event);
    UpdateInputMethod();
}

void QtHostWidget::mouseMoveEvent(QMouseEvent* event) {
    if (m_moveArmed) {
        if (!(event->buttons() & Qt::LeftButton)) {
            m_moveArmed = false;
        } else {
            m_lastGlobal = event->globalPosition();
            SeenInput().pointer = m_lastGlobal.toPoint();
            if (!BeginArmedMove(m_lastGlobal.toPoint()) || !m_follow) {
                return;  // still within the click, or the window system moves it
            }
        }
    }
    if (m_follow) {
        if (event->buttons() & Qt::LeftButton) {
            m_lastGlobal = event->globalPosition();
            SeenInput().pointer = m_lastGlobal.toPoint();
            FollowPointer(m_lastGlobal.toPoint());
            return;
        }
        m_follow = {};
    }
    ReleaseLostButtons(event->buttons(), event->position());
    DispatchMouse(event);
}

void QtHostWidget::wheelEvent(QWheelEvent* event) {
    if (const auto message = TranslateWheel(*event)) {
        Dispatch(message->message, message->wParam, message->lParam);
    }
    event->accept();
}

void QtHostWidget::keyPressEvent(QKeyEvent* event) {
    if (const UINT vk = VirtualKeyOf(event->key(), event->modifiers())) {
        SeenInput().keysDown.insert(vk);
    }
    for (const InputMessage& message : TranslateKey(*event)) {
        Dispatch(message.message, message.wParam, message.lParam);
    }
    event->accept();
    UpdateInputMethod();
}

void QtHostWidget::keyReleaseEvent(QKeyEvent* event) {
    // Windows repeats only the key-down.
    if (!event->isAutoRepeat()) {
        SeenInput().keysDown.erase(VirtualKeyOf(event->key(), event->modifiers()));
        for (const InputMessage& message : TranslateKey(*event)) {
            Dispatch(message.message, message.wParam, message.lParam);
        }
    }
    event->accept();
}

namespace {

// Tells the focused kit window of `hwnd` what is being composed.
void SendPreedit(HWND hwnd, const QString& text, int cursor) {
    SImePreedit preedit;
    preedit.text = text.toStdWString();
    // Qt counts UTF-16 units, the kit characters.
    preedit.cursor =
        cursor < 0 ? -1 : static_cast<int>(QStringView(text).left(cursor).toUcs4().size());
    SendMessage(hwnd, WM_IME_REQUEST, IMR_KIT_PREEDIT, reinterpret_cast<LPARAM>(&preedit));
}

// Asks the focused kit window of `hwnd` about its text input.
bool AskTextInput(HWND hwnd, SImeTextInput& input) {
    return hwnd && SendMessage(hwnd, WM_IME_REQUEST, IMR_KIT_TEXTINPUT,
                               reinterpret_cast<LPARAM>(&input)) != 0;
}

int Utf16Length(const std::wstring& text, int characters) {
    const int n = std::clamp(characters, 0, static_cast<int>(text.size()));
    return static_cast<int>(QString::fromStdWString(text.substr(0, static_cast<size_t>(n))).size());
}

}  // namespace

void QtHostWidget::inputMethodEvent(QInputMethodEvent* event) {
    const QString preedit = event->preeditString();
    const bool composing = !preedit.isEmpty();
    if (composing && !m_composing && m_hwnd) {
        m_composing = true;
        SendMessage(m_hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
    }
    // The committed text takes the composition's place.
    if (!event->commitString().isEmpty() && !m_preedit.isEmpty()) {
        m_preedit.clear();
        if (m_hwnd) SendPreedit(m_hwnd, m_preedit, -1);
    }
    for (const InputMessage& message : CharMessages(event->commitString())) {
        Dispatch(message.message, message.wParam, message.lParam);
    }
    if (preedit != m_preedit && m_hwnd) {
        int cursor = -1;
        for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
            if (attribute.type == QInputMethodEvent::Cursor) cursor = attribute.start;
        }
        m_preedit = preedit;
        SendPreedit(m_hwnd, m_preedit, cursor);
    }
    if (!composing && m_composing && m_hwnd) {
        m_composing = false;
        SendMessage(m_hwnd, WM_IME_ENDCOMPOSITION, 0, 0);
    }
    event->accept();
    UpdateInputMethod();
}

QVariant QtHostWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
    SImeTextInput input;
    const bool takesText =
        (query & (Qt::ImEnabled | Qt::ImQueryInput)) != 0 && AskTextInput(m_hwnd, input);
    switch (query) {
        case Qt::ImEnabled:
            return takesText || testAttribute(Qt::WA_InputMethodEnabled);
        case Qt::ImCursorRectangle:
            if (takesText) {
                return QRect(input.caret.left, input.caret.top, input.caret.Width(),
                             input.caret.Height());
            }
            return m_imeCaret;
        case Qt::ImSurroundingText:
            return takesText ? QVariant(QString::fromStdWString(input.surrounding)) : QVariant();
        case Qt::ImCursorPosition:
            return takesText ? QVariant(Utf16Length(input.surrounding, input.cursor)) : QVariant();
        case Qt::ImAnchorPosition:
            return takesText ? QVariant(Utf16Length(input.surrounding, input.anchor)) : QVariant();
        case Qt::ImCurrentSelection: {
            if (!takesText) return QVariant();
            const int from = std::min(input.cursor, input.anchor);
            const int to = std::max(input.cursor, input.anchor);
            return QString::fromStdWString(
                input.surrounding.substr(static_cast<size_t>(std::max(0, from)),
                                         static_cast<size_t>(std::max(0, to - from))));
        }
        case Qt::ImHints:
            return static_cast<int>(Qt::ImhNone);
        default:
            return QWidget::inputMethodQuery(query);
    }
}

void QtHostWidget::UpdateInputMethod() {
    // Focus and caret inside the kit move with input; the input method hears
    // of it here (a no-op while the window has no keyboard focus).
    if (m_hwnd && hasFocus()) {
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImQueryInput);
    }
}

void QtHostWidget::enterEvent(QEnterEvent* event) {
    m_lastGlobal = event->globalPosition();
}

void QtHostWidget::leaveEvent(QEvent*) {
    Dispatch(WM_MOUSELEAVE, 0, 0);
}

void QtHostWidget::focusInEvent(QFocusEvent*) {
    if (m_hwnd) SendMessage(m_hwnd, WM_SETFOCUS, 0, 0);
    UpdateInputMethod();
}

void QtHostWidget::focusOutEvent(QFocusEvent*) {
    // Releases now go elsewhere; no key stays held because of that.
    SeenInput().keysDown.clear();
    // The kit drops an unfinished composition with the focus.
    m_composing = false;
    m_preedit.clear();
    if (m_hwnd) SendMessage(m_hwnd, WM_KILLFOCUS, 0, 0);
}

void QtHostWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (!m_hwnd) {
        return;
    }
    switch (event->type()) {
        case QEvent::ActivationChange:
            if (isActiveWindow() && !isEnabled()) {
                // As on Windows: a click on a disabled window (a dialog's mask
                // or its owner) activates the window it waits for, which so
                // keeps the keyboard.
                if (QtHostWidget* owned = EnabledOwnedWindow()) {
                    owned->raise();
                    owned->activateWindow();
                    break;
                }
            }
            SendMessage(m_hwnd, WM_ACTIVATE, isActiveWindow() ? WA_ACTIVE : WA_INACTIVE, 0);
            // An activated window takes the keyboard, as on Windows.
            if (m_hwnd && isActiveWindow() && focusPolicy() != Qt::NoFocus && !hasFocus()) {
                setFocus(Qt::ActiveWindowFocusReason);
            }
            break;
        case QEvent::EnabledChange:
            SendMessage(m_hwnd, WM_ENABLE, isEnabled() ? 1 : 0, 0);
            break;
        case QEvent::WindowStateChange:
            SendSize();
            break;
        default:
            break;
    }
}

void QtHostWidget::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        UpdateMinimumSize();  // before the window is mapped
    }
    if (!event->spontaneous() && m_hwnd) {
        SendMessage(m_hwnd, WM_SHOWWINDOW, TRUE, 0);
    }
    if (!event->spontaneous()) {
        ChooseLook();  // with what the kit shows, still before the mapping
        SetSkipTaskbar(*this, SkipsTaskbar(), false);
    }
}

void QtHostWidget::hideEvent(QHideEvent* event) {
    if (!event->spontaneous() && m_hwnd) {
        SendMessage(m_hwnd, WM_SHOWWINDOW, FALSE, 0);
    }
}

void QtHostWidget::closeEvent(QCloseEvent* event) {
    // The window system asks; the kit's procedure decides (WM_CLOSE destroys
    // the window unless handled).
    event->ignore();
    if (m_hwnd) {
        SendMessage(m_hwnd, WM_CLOSE, 0, 0);
    }
}

}  // namespace kit::qt

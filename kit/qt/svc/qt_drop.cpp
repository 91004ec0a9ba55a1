#include "kit/qt/svc/qt_drop.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "kit/qt/input_translate.h"

namespace kit::qt {
namespace {

Qt::DropAction ActionOf(DWORD effect) {
    if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
    if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
    if (effect & DROPEFFECT_LINK) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

CPoint ClientPoint(const QDropEvent& event) {
    const QPoint pt = event.position().toPoint();
    return CPoint(pt.x(), pt.y());
}

DWORD KeyState(const QDropEvent& event) {
    return static_cast<DWORD>(MouseKeyState(event.buttons(), event.modifiers()));
}

// Accepted with the target's effect where it takes the drag; refused
// elsewhere (moves keep coming either way).
void Answer(QDropEvent& event, DWORD effect) {
    Qt::DropAction action = ActionOf(effect);
    if (action == Qt::IgnoreAction) {
        event.ignore();
        return;
    }
    // The files are only read: where the source does not offer the
    // target's action, any action it offers will do.
    if (!(event.possibleActions() & action)) {
        action =
            event.proposedAction() != Qt::IgnoreAction ? event.proposedAction() : Qt::CopyAction;
    }
    event.setDropAction(action);
    event.accept();
}

}  // namespace

SDragData DragDataOf(const QMimeData* mime) {
    SDragData data;
    if (!mime || !mime->hasUrls()) return data;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty()) data.files.push_back(path.toStdWString());
    }
    return data;
}

bool HandleHostDragEvent(HWND hwnd, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter: {
            // Always taken, so that the moves that follow come here even
            // where nothing is registered yet; each move answers for its
            // own position.
            auto& drag = static_cast<QDragEnterEvent&>(*event);
            const DWORD effect = HostDragEvent(hwnd, DragPhase::Enter, DragDataOf(drag.mimeData()),
                                               ClientPoint(drag), KeyState(drag));
            if (effect != DROPEFFECT_NONE) {
                Answer(drag, effect);
            } else {
                drag.accept();
            }
            return true;
        }
        case QEvent::DragMove: {
            auto& drag = static_cast<QDragMoveEvent&>(*event);
            Answer(drag, HostDragEvent(hwnd, DragPhase::Over, SDragData(), ClientPoint(drag),
                                       KeyState(drag)));
            return true;
        }
        case QEvent::DragLeave:
            HostDragEvent(hwnd, DragPhase::Leave, SDragData(), CPoint(), 0);
            event->accept();
            return true;
        case QEvent::Drop: {
            auto& drop = static_cast<QDropEvent&>(*event);
            Answer(drop, HostDragEvent(hwnd, DragPhase::Drop, DragDataOf(drop.mimeData()),
                                       ClientPoint(drop), KeyState(drop)));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace kit::qt

#pragma once

// Drags of the window system over a host widget, handed to the kit's drop
// dispatcher (kit/host/drag_drop.h): the dragged URLs become local paths
// (URLs that are not local files are left out), positions are client
// coordinates, and the effect the target answers becomes the drop action.

#include <QEvent>

#include "kit/host/drag_drop.h"

class QMimeData;

namespace kit::qt {

// The local files of a drag, in order.
SDragData DragDataOf(const QMimeData* mime);

// Handles a drag event (enter, move, leave, drop) for the host `hwnd`;
// false for any other event.
bool HandleHostDragEvent(HWND hwnd, QEvent* event);

}  // namespace kit::qt

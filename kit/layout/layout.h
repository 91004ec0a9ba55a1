#pragma once

// Layouts place a window's children inside its layout area (the client
// rectangle less the padding), in the host's client coordinates, at the
// window's scale. A window's "layout" attribute picks one:
//   (none), "soui"  every child by its own "pos" (the plain layout)
//   "vbox", "hbox"  children one after another, down or across; "gravity"
//                   places them across the flow (left/center/right in a
//                   vbox, top/center/bottom in an hbox)

#include <memory>
#include <string>
#include <string_view>

#include "kit/core/geometry.h"

namespace kit {

class SWindow;

class ILayout {
public:
    virtual ~ILayout() = default;
    virtual std::wstring GetName() const = 0;
    // Attributes of the layout itself ("gravity"); E_FAIL for other names.
    virtual HRESULT SetAttribute(const std::wstring& name, const std::wstring& value) = 0;
    virtual void LayoutChildren(SWindow* parent, const CRect& area) = 0;
    // The room the children need; hints are the room available (-1 unknown).
    virtual CSize MeasureChildren(const SWindow* parent, int widthHint, int heightHint) const = 0;
    // Whether the child's size follows its content, so that a change of its
    // content must lay out the parent again.
    virtual bool IsContentSized(const SWindow* child) const = 0;
};

// Null for an unknown name.
std::unique_ptr<ILayout> CreateLayout(std::wstring_view name);

}  // namespace kit

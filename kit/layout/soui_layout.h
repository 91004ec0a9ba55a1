#pragma once

// The plain layout: each child is placed by its own "pos", "size" and
// "offset". A child without "pos" starts at the area's top-left and, without
// a size, fills the area. With a two-value "pos" the size comes from "size",
// "width" and "height" (wrapping the content when missing); -2 stretches to
// the area's far edge. A four-value "pos" gives both corners. Children that
// count from their next sibling are placed after it.

#include "kit/layout/layout.h"

namespace kit {

class SouiLayout : public ILayout {
public:
    std::wstring GetName() const override { return L"soui"; }
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void LayoutChildren(SWindow* parent, const CRect& area) override;
    CSize MeasureChildren(const SWindow* parent, int widthHint, int heightHint) const override;
    bool IsContentSized(const SWindow* child) const override;
};

}  // namespace kit

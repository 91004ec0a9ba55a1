#pragma once

// Children one after another, down (vbox) or across (hbox). Hidden children
// take no room. Along the flow each child takes its size (-1 its content);
// the room left over goes to the children with a "weight", in proportion,
// and a child sized -2 along the flow counts as weight 1. Across the flow a
// child takes its size (-1 its content, -2 the whole area) and is placed by
// the layout's "gravity". "extend" keeps room around a child.

#include "kit/layout/layout.h"

namespace kit {

class SLinearLayout : public ILayout {
public:
    enum class Gravity { Start, Center, End };

    explicit SLinearLayout(bool vertical) : m_vertical(vertical) {}

    std::wstring GetName() const override { return m_vertical ? L"vbox" : L"hbox"; }
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void LayoutChildren(SWindow* parent, const CRect& area) override;
    CSize MeasureChildren(const SWindow* parent, int widthHint, int heightHint) const override;
    bool IsContentSized(const SWindow* child) const override;

private:
    bool m_vertical;
    Gravity m_gravity = Gravity::Start;
};

}  // namespace kit

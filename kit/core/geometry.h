/*
 * Defines zero-initialised POINT, SIZE and RECT structs and the CPoint, CSize and CRect classes
 * that derive from them. Each class converts implicitly from its plain struct, so the two kinds
 * can be passed for one another. CRect treats right and bottom as one past the last pixel, and its
 * intersection and union decide overlap through IsRectEmpty. MINMAXINFO and WINDOWPOS give the two
 * window messages named above them a fixed layout.
 */
#pragma once

// RECT, POINT and SIZE with the usual helper classes. A rectangle holds its
// near edges inclusive and its far edges exclusive; an empty rectangle has no
// positive width or height.

#include <algorithm>

#include "kit/core/winshim.h"

namespace kit {

struct POINT {
    LONG x = 0;
    LONG y = 0;
};

struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
};

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

class CPoint : public POINT {
public:
    constexpr CPoint() = default;
    constexpr CPoint(int px, int py) : POINT{px, py} {}
    constexpr CPoint(const POINT& p) : POINT(p) {}  // NOLINT: implicit like its Win32 model
    // From a mouse message's lParam.
    static constexpr CPoint FromLParam(LPARAM lp) { return {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}; }

    constexpr void Offset(int dx, int dy) {
        x += dx;
        y += dy;
    }
    constexpr void SetPoint(int px, int py) {
        x = px;
        y = py;
    }
    constexpr CPoint operator+(const POINT& o) const { return {x + o.x, y + o.y}; }
    constexpr CPoint operator-(const POINT& o) const { return {x - o.x, y - o.y}; }
    constexpr CPoint operator-() const { return {-x, -y}; }
    constexpr CPoint& operator+=(const POINT& o) {
        Offset(o.x, o.y);
        return *this;
    }
    constexpr CPoint& operator-=(const POINT& o) {
        Offset(-o.x, -o.y);
        return *this;
    }
    friend constexpr bool operator==(const CPoint& a, const CPoint& b) {
        return a.x == b.x && a.y == b.y;
    }
};

class CSize : public SIZE {
public:
    constexpr CSize() = default;
    constexpr CSize(int w, int h) : SIZE{w, h} {}
    constexpr CSize(const SIZE& s) : SIZE(s) {}  // NOLINT: implicit like its Win32 model

    constexpr void SetSize(int w, int h) {
        cx = w;
        cy = h;
    }
    constexpr CSize operator+(const SIZE& o) const { return {cx + o.cx, cy + o.cy}; }
    constexpr CSize operator-(const SIZE& o) const { return {cx - o.cx, cy - o.cy}; }
    friend constexpr bool operator==(const CSize& a, const CSize& b) {
        return a.cx == b.cx && a.cy == b.cy;
    }
};

class CRect : public RECT {
public:
    constexpr CRect() = default;
    constexpr CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    constexpr CRect(const RECT& r) : RECT(r) {}  // NOLINT: implicit like its Win32 model
    // Right and bottom are the top-left plus the size, so CRect({2,3},{4,5}) is (2,3,6,8) and
    // Width() gives back 4.
    constexpr CRect(const POINT& topLeft, const SIZE& size)
        : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr CSize Size() const { return {Width(), Height()}; }
    constexpr CPoint TopLeft() const { return {left, top}; }
    constexpr CPoint BottomRight() const { return {right, bottom}; }
    // Integer division truncates toward zero: (0,0,5,5) centres at (2,2), and (-5,-5,0,0) at
    // (-2,-2).
    constexpr CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
    // Any rectangle with right <= left or bottom <= top counts as empty. So (5,0,5,10) is empty
    // although its height is 10, and an inverted (10,0,0,10) stays empty until NormalizeRect swaps
    // its edges.
    constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
    // Null is narrower than empty: (3,3,3,3) is empty but not null.
    constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // Because far edges are exclusive, (9,9) lies inside (0,0,10,10) and (10,5) does not.
    constexpr bool PtInRect(const POINT& p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }

    constexpr void SetRect(int l, int t, int r, int b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    constexpr void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    constexpr void OffsetRect(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    constexpr void OffsetRect(const POINT& p) { OffsetRect(p.x, p.y); }
    // Moves by the difference to the current top-left and keeps the size: (2,2,6,6) moved to
    // (10,0) becomes (10,0,14,4).
    constexpr void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
    constexpr void MoveToX(int x) { OffsetRect(x - left, 0); }
    constexpr void MoveToY(int y) { OffsetRect(0, y - top); }
    // One dx, dy pushes out both sides of each axis: InflateRect(1,2) on (5,5,10,10) gives
    // (4,3,11,12), so the width grows by 2*dx.
    constexpr void InflateRect(int dx, int dy) { InflateRect(dx, dy, dx, dy); }
    constexpr void InflateRect(int l, int t, int r, int b) {
        left -= l;
        top -= t;
        right += r;
        bottom += b;
    }
    // Each RECT field here is an amount for that side, not a coordinate; DeflateRect(const RECT&)
    // reads it the same way.
    constexpr void InflateRect(const RECT& r) { InflateRect(r.left, r.top, r.right, r.bottom); }
    constexpr void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    constexpr void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
    constexpr void DeflateRect(const RECT& r) { DeflateRect(r.left, r.top, r.right, r.bottom); }
    constexpr void NormalizeRect() {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }
    // False and empty when the two do not overlap.
    constexpr bool IntersectRect(const RECT& a, const RECT& b) {
        // The overlap takes the larger near edges and the smaller far edges: (0,0,10,10) and
        // (5,5,20,20) give (5,5,10,10).
        SetRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom));
        // Disjoint or merely touching inputs leave a far edge at or before its near edge. For
        // example, (0,0,5,5) and (5,0,9,5) give (5,0,5,5), and the reset turns that into the null
        // rectangle.
        if (IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        return true;
    }
    // The smallest rectangle holding both; an empty one does not count.
    constexpr bool UnionRect(const RECT& a, const RECT& b) {
        // Converting to CRect gives access to IsRectEmpty. When one input is empty, the result is
        // the other one unchanged, and the return reports false if that one is empty as well.
        const CRect ra(a);
        const CRect rb(b);
        if (ra.IsRectEmpty()) {
            *this = rb;
        } else if (rb.IsRectEmpty()) {
            *this = ra;
        } else {
            // When both inputs are non-empty the result is the bounding box, which includes any
            // gap: (0,0,2,2) and (5,5,6,6) give (0,0,6,6).
            SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom));
        }
        return !IsRectEmpty();
    }
    constexpr CRect operator&(const RECT& o) const {
        CRect r;
        r.IntersectRect(*this, o);
        return r;
    }
    constexpr CRect operator|(const RECT& o) const {
        CRect r;
        r.UnionRect(*this, o);
        return r;
    }
    // All four edges are compared, so two different empty rectangles, such as (0,0,0,0) and
    // (5,5,5,5), are unequal.
    friend constexpr bool operator==(const CRect& a, const CRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};

// WM_GETMINMAXINFO payload.
struct MINMAXINFO {
    // These POINT members need no initialisers, because POINT's own defaults start each one at
    // 0,0.
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

// WM_WINDOWPOSCHANGING/-CHANGED payload.
struct WINDOWPOS {
    // As in Win32, flags takes the SWP_ bits and hwndInsertAfter may hold one of the HWND_
    // sentinels from winshim.h.
    HWND hwnd = nullptr;
    HWND hwndInsertAfter = nullptr;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
};

}  // namespace kit

#pragma once

// Helpers for kit tests: run the kit's own message loop until a condition
// holds, with a bound so that no test can hang.

#include <functional>
#include <ostream>

#include "kit/core/geometry.h"

namespace kittest {

// Runs a kit message loop until `done()` holds (checked every few
// milliseconds and after each message); false when `patienceMs` passed first.
bool RunUntil(const std::function<bool()>& done, int patienceMs = 5000);

}  // namespace kittest

namespace kit {

// Readable rectangles, points and sizes in test failures.
inline void PrintTo(const CRect& r, std::ostream* os) {
    *os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
inline void PrintTo(const CPoint& p, std::ostream* os) {
    *os << "(" << p.x << "," << p.y << ")";
}
inline void PrintTo(const CSize& s, std::ostream* os) {
    *os << s.cx << "x" << s.cy;
}

}  // namespace kit

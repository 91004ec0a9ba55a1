#include "kit/qt/screen_dpi.h"

#include <QScreen>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>

namespace kit::qt {

namespace {

double g_factor = 1.0;

}  // namespace

double ParseScaleFactor(const char* text) {
    if (!text || !*text) return 1.0;
    // Qt reads it in the C locale, whatever the user's.
    const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    if (!c) return 1.0;
    char* end = nullptr;
    errno = 0;
    const double value = strtod_l(text, &end, c);
    freelocale(c);
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value) || value <= 0.0) {
        return 1.0;
    }
    return value;
}

void TakeScaleFactorFromEnvironment() {
    g_factor = ParseScaleFactor(std::getenv("QT_SCALE_FACTOR"));
    // Left set, Qt would scale every window by it on top of the kit.
    unsetenv("QT_SCALE_FACTOR");
}

void SetUserScaleFactor(double factor) {
    g_factor = factor > 0.0 ? factor : 1.0;
}

int KitDpi(const QScreen& screen) {
    return qRound(screen.logicalDotsPerInch() * g_factor);
}

}  // namespace kit::qt

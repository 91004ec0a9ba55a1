/*
 * Maps face names from layouts to installed families through one table. That table serves both
 * when a QFont is built from a description and as substitutions registered with Qt. A QtFont
 * builds its QFont and metrics once, from its description, when it is made.
 */
#include "kit/qt/fonts.h"

#include <QStringList>
#include <algorithm>
#include <utility>

namespace kit::qt {

namespace {

// Face a layout names → installed family.
const std::pair<const wchar_t*, const char*> kFaceMap[] = {
    {L"微软雅黑", "Noto Sans CJK SC"},
};

}  // namespace

QString MapFaceName(const std::wstring& face) {
    for (const auto& [named, installed] : kFaceMap) {
        if (face == named) {
            return QString::fromLatin1(installed);
        }
    }
    return QString::fromStdWString(face);
}

void InstallFontSubstitutions() {
    for (const auto& [named, installed] : kFaceMap) {
        const QString face = QString::fromWCharArray(named);
        // Checked first so a repeated call does not add the family to the substitute list again.
        if (!QFont::substitutes(face).contains(QLatin1String(installed))) {
            QFont::insertSubstitution(face, QString::fromLatin1(installed));
        }
    }
}

QFont QFontOf(const SFontDesc& desc) {
    QFont font;
    if (!desc.face.empty()) {
        font.setFamilies({MapFaceName(desc.face)});
    }
    // A size of 0 or below becomes 1 pixel.
    font.setPixelSize(std::max(1, desc.size));
    font.setBold(desc.bold);
    font.setItalic(desc.italic);
    font.setUnderline(desc.underline);
    font.setStrikeOut(desc.strikeout);
    // Crisp small UI text: glyphs on whole pixels, grey antialiasing.
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Each member is built from the one before (desc, then font, then metrics), so the declaration
// order of the fields must stay.
QtFont::QtFont(SFontDesc desc)
    : m_desc(std::move(desc)), m_font(QFontOf(m_desc)), m_metrics(m_font) {}

}  // namespace kit::qt

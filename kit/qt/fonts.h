#pragma once

// Fonts for the Qt render target. Faces the program's layouts name are
// mapped to installed fonts: the Chinese UI face "微软雅黑" is
// drawn with Noto Sans CJK SC (fonts-noto-cjk). Other faces are used as they
// are; fontconfig falls back for characters a face lacks.

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <string>

#include "kit/gfx/font.h"

namespace kit::qt {

// The installed family to ask Qt for.
QString MapFaceName(const std::wstring& face);

// Lets Qt itself resolve the mapped faces too (text drawn through Qt's own
// widgets and dialogs). Idempotent.
void InstallFontSubstitutions();

// The QFont of a description: pixel size, mapped face, styles.
QFont QFontOf(const SFontDesc& desc);

class QtFont : public TObjRefImpl<IFont> {
public:
    explicit QtFont(SFontDesc desc);

    const SFontDesc& GetDesc() const override { return m_desc; }
    const QFont& Font() const { return m_font; }
    const QFontMetrics& Metrics() const { return m_metrics; }

private:
    SFontDesc m_desc;
    QFont m_font;
    QFontMetrics m_metrics;
};

}  // namespace kit::qt

/*
 * Builds the kit application and everything it needs in a fixed order: the layout unit, the
 * application with its embedded resources, the controls (starting the web engine among them), the
 * tooltip factory, the resource provider, the named ids, the translation, and the global UI
 * definitions. The window icon is a separate step the caller triggers later. The destructor undoes
 * these steps in reverse.
 */
#include "program/program_ui.h"

#include <QApplication>
#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <cstdint>
#include <vector>

#include "kit/core/layout_size.h"
#include "kit/qt/qt_backend.h"
#include "kit/qt/svg_image.h"
#include "mainui/uidefs/ui_tables.h"
#include "program/program_controls.h"
#include "uiext/tooltip/mgr_tooltip.h"

KIT_DECLARE_EMBEDDED_FILES(FhResources);

namespace {

// The window icon of every window: the program's logo drawn at each size
// that taskbars, switchers and title bars ask for, so none is scaled.
void SetProgramIcon(kit::SApplication& app) {
    std::vector<std::uint8_t> data;
    // If the logo is absent from the resources, no icon is set and windows keep the default.
    if (!app.GetRawBuffer(L"ICON:ICON_LOGO", data)) return;
    const QByteArray svg(reinterpret_cast<const char*>(data.data()),
                         static_cast<qsizetype>(data.size()));
    QIcon icon;
    // Seven sizes are rendered. A size whose render fails is skipped, and if all of them fail the
    // icon stays null and nothing is set.
    for (const int edge : {16, 24, 32, 48, 64, 128, 256}) {
        const QImage image = kit::qt::RenderSvg(svg, QSize(edge, edge));
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
}

}  // namespace

ProgramUi::ProgramUi(kit::qt::QtBackend& backend, const wchar_t* hostClass,
                     const std::function<void()>& startWebEngine) {
    kit::SLayoutSize::SetDefaultUnit(kit::LayoutUnit::dp);
    m_app = std::make_unique<kit::SApplication>(backend.RenderFactory(), &FhResources(), hostClass);
    RegisterProgramControls(*m_app, startWebEngine);
    m_tooltips = kit::SAutoRefPtr<kit::ToolTipFactory>::Adopt(new kit::ToolTipFactory());
    m_app->SetToolTipFactory(m_tooltips.get());
    m_provider = kit::CreateResProvider(kit::RES_PE);
    m_provider->Init(reinterpret_cast<kit::WPARAM>(m_app->GetInstance()), 0);
    // The named ids are registered before the provider is added with the init definition, so that
    // definition can refer to them.
    m_app->InitXmlNamedID(NamedIdTable().data(), NamedIdCount(), kit::TRUE);
    m_app->AddResProvider(m_provider, UiRes().UIDEF.XML_INIT);
    m_translation = std::make_unique<ProgramTranslation>(m_app->GetInstance());
    LoadGlobalUiDefs(m_defs, m_app->GetInstance(), L"default");
}

void ProgramUi::SetWindowIcon() {
    SetProgramIcon(*m_app);
}

ProgramUi::~ProgramUi() {
    UnloadGlobalUiDefs(m_defs);
    // The factory is detached before m_tooltips drops its reference, so the application never
    // holds a freed factory.
    m_app->SetToolTipFactory(nullptr);
    m_translation.reset();
    m_provider = nullptr;
    m_tooltips = nullptr;
    m_app.reset();
}

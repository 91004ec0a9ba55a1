// The image window: an avatar cut to a disc and a plain picture, both
// loaded from local files; and the placeholder skin before any picture.

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include "tests/ui_gallery/gallery_panel.h"
#include "tests/ui_gallery/scene.h"
#include "tests/uiext/image/image_ex_states.h"
#include "uiext/image/simage_wnd_ex.h"

namespace uigallery {

namespace {

// A head and shoulders on the accent colour.
QImage DrawAvatar() {
    // The head is a 15-radius circle at (40,32). The body ellipse is centred at (40,84) with
    // vertical radius 28, so its top starts at y 56 and the rest falls below the 80-pixel image,
    // leaving only shoulders.
    QImage image(80, 80, QImage::Format_ARGB32);
    image.fill(QColor(0xDC, 0xE8, 0xFD));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2F, 0x7B, 0xF5));
    p.drawEllipse(QPointF(40, 32), 15, 15);
    p.drawEllipse(QPointF(40, 84), 30, 28);
    return image;
}

// Sky, sun and a hill.
QImage DrawLandscape() {
    // The image is not filled first; the gradient fillRect covers the whole rectangle. The hill,
    // centred at y 110 with vertical radius 50, reaches up to y 60, so only its top 20 rows show.
    QImage image(160, 80, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 80);
    sky.setColorAt(0, QColor(0x8C, 0xB8, 0xFA));
    sky.setColorAt(1, QColor(0xE8, 0xF1, 0xFE));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF7, 0xCB, 0x6E));
    p.drawEllipse(QPointF(120, 22), 10, 10);
    p.setBrush(QColor(0x4C, 0xA8, 0x6B));
    p.drawEllipse(QPointF(50, 110), 90, 50);
    return image;
}

// The folder and the two file URLs live together, so the files last as long as the struct does.
struct Pictures {
    QTemporaryDir dir;
    std::wstring avatarUrl;
    std::wstring pictureUrl;
};

const Pictures& LocalPictures() {
    // Built once, on the first call, by a function-local static, so both PNGs are written a single
    // time and kept until the program ends. The URLs are set only when both saves succeed;
    // otherwise both stay empty.
    static Pictures pictures = [] {
        Pictures made;
        const QString avatar = made.dir.filePath(QStringLiteral("avatar.png"));
        const QString picture = made.dir.filePath(QStringLiteral("landscape.png"));
        if (DrawAvatar().save(avatar, "PNG") && DrawLandscape().save(picture, "PNG")) {
            made.avatarUrl = L"file://" + avatar.toStdWString();
            made.pictureUrl = L"file://" + picture.toStdWString();
        }
        return made;
    }();
    return pictures;
}

std::unique_ptr<kit::SHostWnd> MakeImages(bool loaded) {
    const Pictures& pictures = LocalPictures();
    // Without files the loaded scene cannot be shown. The placeholder scene needs no files, so it
    // goes on.
    if (loaded && pictures.avatarUrl.empty()) return nullptr;
    auto panel = MakePanel(150, 60);
    if (!panel) return nullptr;
    // Empty URLs leave both image windows on the placeholder skin given last.
    uiexttest::BuildImageExStates(panel->Area(), loaded ? pictures.avatarUrl : L"",
                                  loaded ? pictures.pictureUrl : L"", L"gs_icon_normal");
    if (!loaded) return panel;
    // The pictures load on workers and arrive as posted messages.
    const auto hasPicture = [&panel](const wchar_t* name) {
        auto* image = panel->FindChildByName2<kit::SImageWndEx>(name);
        const kit::SAutoRefPtr<kit::IBitmap> picture =
            image ? image->GetPicture()->GetImage() : nullptr;
        return picture && !picture->IsEmpty();
    };
    // The wait lasts up to 10 seconds, handling events in 50 ms slices so the posted results are
    // delivered. A picture still missing after that makes the scene null rather than half loaded.
    const QDeadlineTimer deadline(10000);
    while (!(hasPicture(L"states_avatar") && hasPicture(L"states_picture")) &&
           !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    if (!hasPicture(L"states_avatar") || !hasPicture(L"states_picture")) return nullptr;
    return panel;
}

}  // namespace

void AddImageExScenes(SceneList& scenes) {
    scenes.Add("imageex", "loaded", [] { return MakeImages(true); });
    scenes.Add("imageex", "placeholder", [] { return MakeImages(false); });
}

}  // namespace uigallery

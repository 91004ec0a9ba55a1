// Translucent host windows on a screen that does not blend: a window with a
// solid body inside a soft shadow is cut to its body with a thin border; a
// window that is see-through everywhere (the dialog's owner mask) is drawn
// over what lay under it; every pixel shown is opaque, none is black where
// the painted window had light colours. Where the screen blends, nothing
// changes.

#include "kit/qt/opaque_look.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "kit/qt/compositing.h"
#include "tests/kit/qt/host_fixture.h"

namespace kittest::qt {
namespace {

using namespace kit;
using kit::qt::OpaqueLook;

constexpr QSize kWindow(40, 30);
constexpr QRect kBody(7, 7, 26, 16);
constexpr int kShadowAlpha = 0x40;

// A white body inside a black shadow of a quarter alpha, premultiplied.
void PaintShadowedBody(QImage& buffer) {
    QPainter p(&buffer);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(buffer.rect(), QColor(0, 0, 0, kShadowAlpha));
    p.fillRect(kBody, Qt::white);
}

QImage Buffer(const std::function<void(QImage&)>& paint) {
    QImage buffer(kWindow, QImage::Format_ARGB32_Premultiplied);
    buffer.fill(Qt::transparent);
    paint(buffer);
    return buffer;
}

QImage Grey(int level) {
    QImage image(kWindow, QImage::Format_RGB32);
    image.fill(QColor(level, level, level));
    return image;
}

TEST(OpaqueLook, WindowsShowOpaqueByTheirKind) {
    const QRgb white = qRgb(255, 255, 255);
    const QRgb border = OpaqueLook::kBorder.rgb();
    // The owner mask "#33333388" over a grey of 200: 200 * 0x77 / 255 + 0x33 * 0x88 / 255.
    const QRgb dimmedGrey = qRgb(120, 120, 120);
    struct Probe {
        QPoint at;
        std::optional<QRgb> shows;  // nullopt: cut away
    };
    struct Case {
        const char* name;
        std::function<void(QImage&)> paint;
        OpaqueLook::Kind kind;
        QRegion shape;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"a body inside a shadow",
         PaintShadowedBody,
         OpaqueLook::Kind::body,
         QRegion(kBody),
         {{{2, 2}, std::nullopt},
          {{6, 15}, std::nullopt},
          {kBody.topLeft(), border},
          {{kBody.left(), 15}, border},
          {{20, kBody.bottom()}, border},
          {{20, 15}, white}}},
        {"a body that fills the window has no border",
         [](QImage& b) { b.fill(Qt::white); },
         OpaqueLook::Kind::body,
         QRegion(QRect(QPoint(0, 0), kWindow)),
         {{{0, 0}, white}, {{39, 29}, white}}},
        {"a half see-through part of the body lies on white",
         [](QImage& b) {
             PaintShadowedBody(b);
             QPainter p(&b);
             p.setCompositionMode(QPainter::CompositionMode_Source);
             p.fillRect(QRect(15, 12, 4, 4), QColor(0, 0, 0, 0x80));
         },
         OpaqueLook::Kind::body,
         QRegion(kBody),
         {{{16, 13}, qRgb(127, 127, 127)}}},
        {"a see-through mask lies over what was under it",
         [](QImage& b) { b.fill(QColor(0x33, 0x33, 0x33, 0x88)); },
         OpaqueLook::Kind::backdrop,
         QRegion(),
         {{{0, 0}, dimmedGrey}, {{20, 15}, dimmedGrey}, {{39, 29}, dimmedGrey}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage buffer = Buffer(c.paint);
        OpaqueLook look;
        look.Choose(buffer, [] { return Grey(200); });
        EXPECT_EQ(look.GetKind(), c.kind);
        EXPECT_EQ(look.Shape(), c.shape);
        const QImage shown = look.Flatten(buffer, buffer.rect());
        for (const Probe& probe : c.probes) {
            SCOPED_TRACE(std::to_string(probe.at.x()) + "," + std::to_string(probe.at.y()));
            const QRgb pixel = shown.pixel(probe.at);
            if (!probe.shows) {
                EXPECT_EQ(qAlpha(pixel), 0);
                continue;
            }
            EXPECT_EQ(qAlpha(pixel), 255);
            for (const int shift : {0, 8, 16}) {
                EXPECT_NEAR((pixel >> shift) & 0xFF, (*probe.shows >> shift) & 0xFF, 1)
                    << std::hex << pixel;
            }
        }
        // A part flattens as the same pixels of the whole.
        const QRect part(5, 5, 12, 9);
        EXPECT_EQ(look.Flatten(buffer, part), shown.copy(part));
    }
}

class TranslucentHost : public HostFixture {
protected:
    void TearDown() override {
        kit::qt::SetScreenCompositesForTest(std::nullopt);
        HostFixture::TearDown();
    }
};

// The look is chosen each time the window is shown: a compositor that went
// away or came meanwhile is followed.
TEST_F(TranslucentHost, FollowsTheCompositorEachTimeItIsShown) {
    Host& host = MakeHost({100, 100, 140, 130}, L"shadowed", WS_POPUP, WS_EX_LAYERED);
    host.widget->SetPaintHandler([](QImage& buffer, const QRect&) { PaintShadowedBody(buffer); });
    // The offscreen platform blends, as a desktop with a compositor does.
    host.widget->ShowCommand(SW_SHOWNOACTIVATE);
    ProcessPending();
    EXPECT_EQ(host.widget->LookKind(), OpaqueLook::Kind::asPainted);
    EXPECT_TRUE(host.widget->mask().isEmpty());
    EXPECT_EQ(qAlpha(host.widget->grab().toImage().pixel(2, 2)), kShadowAlpha);

    host.widget->ShowCommand(SW_HIDE);
    kit::qt::SetScreenCompositesForTest(false);
    host.widget->ShowCommand(SW_SHOWNOACTIVATE);
    ProcessPending();
    EXPECT_EQ(host.widget->LookKind(), OpaqueLook::Kind::body);
    EXPECT_EQ(host.widget->mask(), QRegion(kBody));
    const QImage shown = host.widget->grab().toImage();
    EXPECT_EQ(shown.pixel(kBody.left(), 15), OpaqueLook::kBorder.rgb());
    EXPECT_EQ(shown.pixel(20, 15), qRgb(255, 255, 255));

    // Resized, the shape follows the body painted at the new size.
    host.widget->SetPaintHandler([](QImage& buffer, const QRect&) {
        QPainter p(&buffer);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(buffer.rect(), QColor(0, 0, 0, kShadowAlpha));
        p.fillRect(buffer.rect().adjusted(7, 7, -7, -7), Qt::white);
    });
    host.widget->Place(QRect(100, 100, 60, 40));
    host.widget->grab();
    EXPECT_EQ(host.widget->mask(), QRegion(QRect(7, 7, 46, 26)));

    host.widget->ShowCommand(SW_HIDE);
    kit::qt::SetScreenCompositesForTest(true);
    host.widget->ShowCommand(SW_SHOWNOACTIVATE);
    ProcessPending();
    EXPECT_EQ(host.widget->LookKind(), OpaqueLook::Kind::asPainted);
    EXPECT_TRUE(host.widget->mask().isEmpty());
}

// The owner mask "#33333388" over an opaque colour, as Flatten lays it.
QRgb Dimmed(QColor under) {
    const auto channel = [](int value) { return (value * (255 - 0x88) + 0x33 * 0x88 + 127) / 255; };
    return qRgb(channel(under.red()), channel(under.green()), channel(under.blue()));
}

::testing::AssertionResult Near(QRgb shown, QRgb expected) {
    for (const int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((shown >> shift) & 0xFF) -
                     static_cast<int>((expected >> shift) & 0xFF)) > 2) {
            std::ostringstream text;
            text << std::hex << "shows " << shown << ", expected " << expected;
            return ::testing::AssertionFailure() << text.str();
        }
    }
    return ::testing::AssertionSuccess();
}

// A dialog's mask shows its owner as the owner renders itself: what the
// owner has to paint when the mask comes, before the screen shows it (the
// screen may still show a window that just closed, or the owner's old
// pixels), and what it paints while the mask lies over it.
TEST_F(TranslucentHost, MaskShowsItsOwnersCurrentRendering) {
    QColor colour(200, 200, 200);
    Host& owner = MakeHost({100, 100, 140, 130}, L"owner");
    owner.widget->SetPaintHandler([&colour](QImage& buffer, const QRect&) { buffer.fill(colour); });
    owner.widget->ShowCommand(SW_SHOWNOACTIVATE);
    ProcessPending();
    kit::qt::SetScreenCompositesForTest(false);

    colour = QColor(40, 160, 60);
    owner.widget->Invalidate();
    Host& mask = MakeHost({100, 100, 140, 130}, L"mask", WS_POPUP, WS_EX_LAYERED, owner.hwnd());
    mask.widget->SetPaintHandler(
        [](QImage& buffer, const QRect&) { buffer.fill(QColor(0x33, 0x33, 0x33, 0x88)); });
    mask.widget->ShowCommand(SW_SHOWNOACTIVATE);
    ProcessPending();
    ASSERT_EQ(mask.widget->LookKind(), OpaqueLook::Kind::backdrop);
    EXPECT_TRUE(Near(mask.widget->grab().toImage().pixel(20, 15), Dimmed(colour)));

    colour = QColor(220, 60, 30);
    owner.widget->Invalidate();
    ProcessPending();
    const QImage renewed = mask.widget->grab().toImage();
    EXPECT_TRUE(Near(renewed.pixel(0, 0), Dimmed(colour)));
    EXPECT_TRUE(Near(renewed.pixel(39, 29), Dimmed(colour)));
}

}  // namespace
}  // namespace kittest::qt

// Bitmaps of the Qt backend: pixel layout, decoding (PNG, JPEG, GIF frames
// with their delays), scaling, and creation on worker threads.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <thread>
#include <vector>

#include "kit/gfx/recording_render.h"
#include "kit/qt/qt_bitmap.h"
#include "kit/qt/qt_render_factory.h"
#include "kit/qt/qt_render_target.h"
#include "tests/kit/qt/qt_test_support.h"
#include "tests/support/test_media.h"

namespace kittest::qt {
namespace {

using namespace kit;

// A 4 x 3 picture: left half red, right half half-transparent blue.
QImage Picture() {
    // Format_ARGB32 is not premultiplied, so the blue half is stored as full blue with alpha 128;
    // the loading tests check that it comes back as premultiplied words.
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Source mode replaces pixels instead of blending them, so the half-transparent blue lands
    // with its alpha of 128 exactly as given.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(0, 0, 2, 3, QColor(255, 0, 0));
    p.fillRect(2, 0, 2, 3, QColor(0, 0, 255, 128));
    return image;
}

QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed save is reported by this expectation, but the bytes are still returned, so the
    // calling test goes on and fails at its load.
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// A two-frame animated GIF of 1 x 1 pixels (red, then blue), shown 100 ms
// and 250 ms: written by hand, as Qt writes no GIF.
QByteArray TwoFrameGif() {
    const unsigned char bytes[] = {
        'G',  'I',  'F',  '8',  '9',  'a',  1, 0, 1, 0, 0x80, 0, 0,  // screen, 2-colour table
        0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF,                          // red, blue
        0x21, 0xF9, 4,    0,    10,   0,    0, 0,                    // 100 ms
        0x2C, 0,    0,    0,    0,    1,    0, 1, 0, 0, 2,    2, 0x44, 0x01, 0,  // pixel: colour 0
        0x21, 0xF9, 4,    0,    25,   0,    0, 0,                                // 250 ms
        0x2C, 0,    0,    0,    0,    1,    0, 1, 0, 0, 2,    2, 0x4C, 0x01, 0,  // pixel: colour 1
        0x3B};
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

// Reads one 32-bit pixel at byte offset (y * width + x) * 4. For a 3-wide bitmap, (2, 1) is offset
// 20, the sixth word. Callers keep x and y inside the bitmap.
std::uint32_t Word(const IBitmap& bitmap, int x, int y) {
    std::uint32_t word = 0;
    const auto* bits = static_cast<const unsigned char*>(bitmap.GetPixelBits());
    std::memcpy(&word, bits + (static_cast<size_t>(y) * bitmap.Width() + x) * 4, 4);
    return word;
}

TEST(QtBitmap, PixelsArePackedPremultipliedWords) {
    kit::qt::QtBitmap bitmap;
    // Six words for a 3 x 2 bitmap, row by row. 0x80000080 is alpha 128 with blue already scaled
    // to 128, the premultiplied form.
    const std::uint32_t pixels[] = {0xFFFF0000, 0x80000080, 0x00000000,
                                    0xFF00FF00, 0xFF0000FF, 0x40404040};
    ASSERT_EQ(bitmap.Init(3, 2, pixels), S_OK);
    EXPECT_EQ(bitmap.Size(), CSize(3, 2));
    EXPECT_EQ(std::memcmp(bitmap.GetPixelBits(), pixels, sizeof(pixels)), 0);
    // Index 5, written through the lock, is the last word, which Word reads back as pixel (2, 1).
    void* bits = bitmap.LockPixelBits();
    static_cast<std::uint32_t*>(bits)[5] = 0xFFFFFFFF;
    bitmap.UnlockPixelBits(bits);
    EXPECT_EQ(Word(bitmap, 2, 1), 0xFFFFFFFFu);
    // Re-initialising to 0 x 0 drops the earlier pixels, so the bitmap reports empty and has no
    // pixel memory.
    ASSERT_EQ(bitmap.Init(0, 0, nullptr), S_OK);
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_EQ(bitmap.GetPixelBits(), nullptr);
}

TEST(QtBitmap, DecodesPngAndJpegAndRefusesGarbage) {
    struct Case {
        const char* format;
        int tolerance;
    };
    // JPEG is lossy, so its channels are checked within 40; PNG must come back exact.
    for (const Case c : {Case{"PNG", 0}, Case{"JPEG", 40}}) {
        SCOPED_TRACE(c.format);
        const QByteArray bytes = Encoded(Picture(), c.format);
        kit::qt::QtBitmap bitmap;
        ASSERT_EQ(bitmap.LoadFromMemory(bytes.constData(), bytes.size()), S_OK);
        EXPECT_EQ(bitmap.Size(), CSize(4, 3));
        const QImage img = kit::qt::ImageOf(&bitmap);
        EXPECT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied);
        // Pixel (0, 1) lies in the red half, which both formats must keep red.
        EXPECT_NEAR(qRed(img.pixel(0, 1)), 255, c.tolerance);
        EXPECT_NEAR(qBlue(img.pixel(0, 1)), 0, c.tolerance);
    }
    // PNG keeps alpha, premultiplied in memory.
    const QByteArray png = Encoded(Picture(), "PNG");
    kit::qt::QtBitmap bitmap;
    ASSERT_EQ(bitmap.LoadFromMemory(png.constData(), png.size()), S_OK);
    // Pixel (3, 0) is in the blue half. QColor(0, 0, 255, 128) premultiplied gives blue 255 * 128
    // / 255 = 128, so the word is 0x80000080.
    EXPECT_EQ(Word(bitmap, 3, 0), 0x80000080u);

    const char garbage[] = "<html>not a picture</html>";
    // sizeof counts the terminating zero too. The failed load also clears the picture loaded just
    // before.
    EXPECT_EQ(bitmap.LoadFromMemory(garbage, sizeof(garbage)), E_FAIL);
    EXPECT_TRUE(bitmap.IsEmpty());
    // A null pointer with zero length fails instead of yielding an empty bitmap.
    EXPECT_EQ(bitmap.LoadFromMemory(nullptr, 0), E_FAIL);
}

TEST(QtBitmap, LoadsFromAFile) {
    fhtest::TempDir dir;
    // The file name has non-ASCII characters, so the load checks that such a path still works when
    // handed over as a wide string.
    const std::string path = dir.File("图片.png");
    ASSERT_TRUE(Picture().save(QString::fromStdString(path), "PNG"));
    kit::qt::QtBitmap bitmap;
    const std::wstring wide = QString::fromStdString(path).toStdWString();
    ASSERT_EQ(bitmap.LoadFromFile(wide), S_OK);
    EXPECT_EQ(bitmap.Size(), CSize(4, 3));
    // A missing file fails and leaves the bitmap empty, even after the successful load above.
    EXPECT_EQ(bitmap.LoadFromFile(wide + L".missing"), E_FAIL);
    EXPECT_TRUE(bitmap.IsEmpty());
}

TEST(QtBitmap, GifFramesComeWithTheirDelays) {
    const QByteArray gif = TwoFrameGif();
    std::vector<SImageFrame> frames;
    // Frames come back in file order, each with its own bitmap: opaque red first, then opaque
    // blue.
    ASSERT_TRUE(kit::qt::DecodeImageFrames(gif.constData(), gif.size(), frames));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].delayMs, 100);
    EXPECT_EQ(frames[1].delayMs, 250);
    EXPECT_EQ(Word(*frames[0].bitmap, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Word(*frames[1].bitmap, 0, 0), 0xFF0000FFu);

    // A still picture is one frame; garbage none.
    const QByteArray png = Encoded(Picture(), "PNG");
    // The same vector is reused; decoding replaces its contents, so the PNG leaves exactly one
    // frame rather than three.
    ASSERT_TRUE(kit::qt::DecodeImageFrames(png.constData(), png.size(), frames));
    EXPECT_EQ(frames.size(), 1u);
    const char garbage[] = "GIF89a but not really";
    // Only the signature is right. The decoder fails and empties the vector instead of keeping the
    // PNG's frame.
    EXPECT_FALSE(kit::qt::DecodeImageFrames(garbage, sizeof(garbage), frames));
    EXPECT_TRUE(frames.empty());
}

TEST(QtBitmap, ScalesWithAndWithoutFiltering) {
    kit::qt::QtBitmap bitmap(Picture());
    // Without filtering, each source pixel becomes a 2 x 2 block. Target x 3 comes from source x 1
    // (red) and x 4 from source x 2 (blue), so the edge stays sharp.
    const auto sharp = bitmap.Scale(8, 6, FilterLevel::None);
    ASSERT_EQ(sharp->Size(), CSize(8, 6));
    EXPECT_EQ(Word(*sharp, 3, 2), 0xFFFF0000u);
    EXPECT_EQ(Word(*sharp, 4, 2), 0x80000080u);
    // With high filtering, the pixel at the edge mixes both halves, so it equals neither source
    // word.
    const auto smooth = bitmap.Scale(8, 6, FilterLevel::High);
    const std::uint32_t edge = Word(*smooth, 4, 2);
    EXPECT_NE(edge, 0xFFFF0000u);  // blended across the edge
    EXPECT_NE(edge, 0x80000080u);
    // A zero dimension, or scaling an empty bitmap, still returns a bitmap object, just an empty
    // one.
    EXPECT_TRUE(bitmap.Scale(0, 5, FilterLevel::Low)->IsEmpty());
    EXPECT_TRUE(kit::qt::QtBitmap().Scale(5, 5, FilterLevel::Low)->IsEmpty());
}

// Workers decode, fill and scale bitmaps; the UI thread draws them.
TEST(QtBitmap, WorkersMakeBitmapsTheUiThreadDraws) {
    constexpr int kWorkers = 6;
    auto factory = SAutoRefPtr<kit::qt::QtRenderFactory>::Adopt(new kit::qt::QtRenderFactory());
    const QByteArray png = Encoded(Picture(), "PNG");
    const QByteArray gif = TwoFrameGif();
    std::vector<SAutoRefPtr<IBitmap>> made(kWorkers);
    std::vector<int> frameCounts(kWorkers, 0);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        // Each worker writes only its own slots, made[i] and frameCounts[i], so no two threads
        // touch the same element. The joins below make their results visible to this thread.
        workers.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) {
                auto bitmap = factory->CreateBitmap();
                // A failed load returns early and leaves made[i] null, which the assertion below
                // reports with the worker's number.
                if (bitmap->LoadFromMemory(png.constData(), png.size()) != S_OK) return;
                // Each worker scales to its own width, 8 + i, so the checks below can tell the
                // results apart.
                made[i] = bitmap->Scale(8 + i, 6, FilterLevel::None);
                std::vector<SImageFrame> frames;
                factory->DecodeFrames(gif.constData(), gif.size(), frames);
                frameCounts[i] = static_cast<int>(frames.size());
            }
        });
    }
    for (auto& worker : workers) worker.join();
    // Six bands of 6 rows each, one per worker, in a 20-pixel-wide target; the widest band, for
    // worker 5, is 13 pixels.
    auto rt = factory->CreateRenderTarget(20, 6 * kWorkers);
    for (int i = 0; i < kWorkers; ++i) {
        ASSERT_TRUE(made[i]) << "worker " << i;
        EXPECT_EQ(made[i]->Size(), CSize(8 + i, 6));
        EXPECT_EQ(frameCounts[i], 2);
        rt->DrawBitmap(CRect(0, 6 * i, 8 + i, 6 * i + 6), made[i], CRect(0, 0, 8 + i, 6), 0xFF,
                       FilterLevel::None);
    }
    const QImage drawn = kit::qt::ImageOf(rt->GetBitmap());
    for (int i = 0; i < kWorkers; ++i) {
        // Row 6 * i + 3 is the middle of band i, and column 0 comes from the red left half of the
        // picture.
        EXPECT_EQ(PixelAt(drawn, 0, 6 * i + 3), RGBOPAQUE(255, 0, 0)) << "row of worker " << i;
    }
}

// Bitmaps of another backend draw through the same target.
TEST(QtBitmap, ForeignBitmapsDrawByTheirPixels) {
    // An SMemBitmap is not a Qt bitmap, so the Qt target has to draw it from its pixel words.
    SMemBitmap foreign;
    const std::uint32_t pixels[] = {0xFF00FF00};
    ASSERT_EQ(foreign.Init(1, 1, pixels), S_OK);
    auto factory = SAutoRefPtr<kit::qt::QtRenderFactory>::Adopt(new kit::qt::QtRenderFactory());
    auto rt = factory->CreateRenderTarget(4, 4);
    // The 1 x 1 source is stretched over 4 x 4, so the far corner (3, 3) must be the same opaque
    // green.
    rt->DrawBitmap(CRect(0, 0, 4, 4), &foreign, CRect(0, 0, 1, 1));
    EXPECT_EQ(PixelAt(kit::qt::ImageOf(rt->GetBitmap()), 3, 3), RGBOPAQUE(0, 255, 0));
}

}  // namespace
}  // namespace kittest::qt

// Conversions between encoded bytes, QImages and kit bitmaps, and saving by
// file extension.

#include "kit/qt/image_helpers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImageReader>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kit/core/color.h"
#include "platform/utf.h"
#include "tests/support/test_media.h"

namespace kittest::qt {
namespace {

using namespace kit;
using namespace kit::qt;

// Opaque red on the left, half-transparent blue on the right.
QImage TwoHalves(int width, int height) {
    // The left half is the columns below width / 2, so with width 6, columns 0 to 2 are red and 3
    // to 5 blue. Alpha 128 makes the premultiplied and straight forms of blue differ.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, x < width / 2 ? qRgba(255, 0, 0, 255) : qRgba(0, 0, 255, 128));
        }
    }
    return image;
}

// Noise, which JPEG qualities tell apart by size.
QImage Noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed gives the same noise on every run, so the JPEG size comparison is repeatable;
    // setting the top byte keeps every pixel opaque.
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.setPixel(x, y, random() | 0xFF000000u);
    }
    return image;
}

// Encodes to PNG bytes in memory, giving the loaders a real encoded image without touching the
// disk.
QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Compares channel by channel with a tolerance, because premultiplying and undoing it can round
// translucent channels by a step; the label names the pixel in failure output.
void ExpectNear(QRgb actual, QRgb expected, int tolerance, const char* where) {
    EXPECT_NEAR(qRed(actual), qRed(expected), tolerance) << where;
    EXPECT_NEAR(qGreen(actual), qGreen(expected), tolerance) << where;
    EXPECT_NEAR(qBlue(actual), qBlue(expected), tolerance) << where;
    EXPECT_NEAR(qAlpha(actual), qAlpha(expected), tolerance) << where;
}

TEST(ImageHelpers, EncodedBytesBecomeKitBitmaps) {
    const QByteArray png = Png(TwoHalves(6, 3));
    SAutoRefPtr<IBitmap> bitmap =
        BitmapFromMemory(png.constData(), static_cast<size_t>(png.size()));
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->Width(), 6);
    ASSERT_EQ(bitmap->Height(), 3);
    // Pixels are read as 32-bit ARGB words, so opaque red is 0xFFFF0000. Index 5 is x 5, y 0 of a
    // 6-wide image, in the blue half: alpha 128 sits in the top byte, and blue, scaled by 128/255,
    // comes out at about 128.
    const auto* pixels = static_cast<const std::uint32_t*>(bitmap->GetPixelBits());
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    // Premultiplied: half-transparent blue is stored at half intensity.
    EXPECT_NEAR(static_cast<int>(pixels[5] & 0xFF), 128, 1);
    EXPECT_EQ(pixels[5] >> 24, 128u);

    const char garbage[] = "not a picture at all";
    // Undecodable bytes still give a bitmap object, just a 0 by 0 one, whereas StreamBitmap
    // answers with a null QImage, as it also does for a null pointer with a nonzero size.
    SAutoRefPtr<IBitmap> none = BitmapFromMemory(garbage, sizeof garbage);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Width(), 0);
    EXPECT_EQ(none->Height(), 0);
    EXPECT_TRUE(StreamBitmap(garbage, sizeof garbage).isNull());
    EXPECT_TRUE(StreamBitmap(nullptr, 10).isNull());
}

TEST(ImageHelpers, KitBitmapsRoundTripThroughImagesWithoutDarkening) {
    const QImage source = TwoHalves(5, 4);
    SAutoRefPtr<IBitmap> bitmap = ImageToBitmap(source);
    ASSERT_TRUE(bitmap);
    // Three trips, as a redraw does each time: colours must not drift.
    for (int trip = 0; trip < 3; ++trip) {
        const QImage argb = CopyToArgbImage(BitmapToImage(bitmap));
        ASSERT_EQ(argb.format(), QImage::Format_ARGB32);
        bitmap = ImageToBitmap(argb);
    }
    const QImage back = BitmapToImage(bitmap);
    ASSERT_EQ(back.size(), source.size());
    ExpectNear(back.pixel(0, 0), qRgba(255, 0, 0, 255), 0, "opaque");
    ExpectNear(back.pixel(4, 3), qRgba(0, 0, 255, 128), 2, "translucent");

    // A null pointer and a zero-size kit bitmap both give a null image, but a null image gives a
    // non-null, empty bitmap, so callers get an object either way.
    EXPECT_TRUE(BitmapToImage(nullptr).isNull());
    EXPECT_TRUE(BitmapToImage(CreateKitBitmap(nullptr, 0, 0)).isNull());
    SAutoRefPtr<IBitmap> empty = ImageToBitmap(QImage());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->IsEmpty());
}

TEST(ImageHelpers, KitBitmapFromPixelsAndArgbCopyOfTheSameSize) {
    // Four words make a 2 by 2 bitmap; the memcmp over 16 bytes checks that the words are kept in
    // order with no format change.
    const std::vector<std::uint32_t> pixels = {0xFF0000FFu, 0xFF00FF00u, 0x80000080u, 0u};
    SAutoRefPtr<IBitmap> bitmap = CreateKitBitmap(pixels.data(), 2, 2);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->Width(), 2);
    EXPECT_EQ(std::memcmp(bitmap->GetPixelBits(), pixels.data(), pixels.size() * 4), 0);

    const QImage picture = TwoHalves(100, 50);
    // From a premultiplied image, CopyToArgbImage must return straight ARGB32 of the same size.
    // The opaque left pixel matches exactly, and the translucent right one within 1 for rounding.
    const QImage copy =
        CopyToArgbImage(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    ASSERT_EQ(copy.size(), QSize(100, 50));
    EXPECT_EQ(copy.format(), QImage::Format_ARGB32);
    ExpectNear(copy.pixel(10, 10), picture.pixel(10, 10), 0, "left");
    ExpectNear(copy.pixel(90, 40), picture.pixel(90, 40), 1, "right");
    EXPECT_TRUE(CopyToArgbImage(QImage()).isNull());
}

struct BitsCase {
    const char* label;
    QImage::Format format;
    int width;
    int height;
    int bytesPerPixel;  // 0: no pixels passed
    // Whether ImageFromBits should return a non-null image.
    bool made;
};

class ImageFromBitsCases : public ::testing::TestWithParam<BitsCase> {};

TEST_P(ImageFromBitsCases, RowsArePackedInTheSource) {
    const BitsCase& c = GetParam();
    // The buffer holds tightly packed rows of width times bytes per pixel. With bytesPerPixel 0 it
    // still gets one byte per pixel, so the buffer exists even though a null pointer is passed;
    // negative sizes clamp to 0.
    std::vector<std::uint8_t> bits(static_cast<size_t>(std::max(c.width, 0)) *
                                   std::max(c.height, 0) * std::max(c.bytesPerPixel, 1));
    // The pattern changes from byte to byte, so a row read from the wrong offset fails the memcmp.
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const QImage image =
        ImageFromBits(c.bytesPerPixel ? bits.data() : nullptr, c.width, c.height, c.format);
    ASSERT_EQ(!image.isNull(), c.made);
    if (!c.made) return;
    EXPECT_EQ(image.format(), c.format);
    // QImage pads each scan line to a multiple of 4 bytes, so a 3-wide RGB888 row is 9 packed
    // bytes but 12 in the image. Comparing only the packed length of each row ignores that padding
    // and checks that the source rows were read as packed.
    const size_t row = static_cast<size_t>(c.width) * c.bytesPerPixel;
    for (int y = 0; y < c.height; ++y) {
        EXPECT_EQ(std::memcmp(image.constScanLine(y), bits.data() + row * y, row), 0)
            << "row " << y;
    }
}

// The label becomes the test name, which gtest accepts only with letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageFromBitsCases,
    ::testing::Values(BitsCase{"argb32", QImage::Format_ARGB32, 3, 2, 4, true},
                      BitsCase{"rgb888_padded_rows", QImage::Format_RGB888, 3, 3, 3, true},
                      BitsCase{"gray8_padded_rows", QImage::Format_Grayscale8, 5, 2, 1, true},
                      BitsCase{"no_pixels", QImage::Format_ARGB32, 3, 2, 0, false},
                      BitsCase{"zero_width", QImage::Format_ARGB32, 0, 2, 4, false},
                      BitsCase{"invalid_format", QImage::Format_Invalid, 3, 2, 4, false}),
    [](const ::testing::TestParamInfo<BitsCase>& p) { return std::string(p.param.label); });

struct MimeCase {
    const wchar_t* path;
    bool found;
    const wchar_t* mime;
};

TEST(ImageHelpers, MimeTypesFromExtensions) {
    // jpg and jpeg both map to image/jpeg, but other extensions give image/ plus the text after
    // the last dot with its case kept, so a.b.bmp gives image/bmp and a.JPG gives image/JPG. A
    // path with no dot finds nothing.
    const MimeCase cases[] = {
        {L"/tmp/a.jpg", true, L"image/jpeg"},  {L"/tmp/a.jpeg", true, L"image/jpeg"},
        {L"/tmp/a.png", true, L"image/png"},   {L"/tmp/a.JPG", true, L"image/JPG"},
        {L"/tmp/a.b.bmp", true, L"image/bmp"}, {L"/tmp/noext", false, L""},
    };
    for (const MimeCase& c : cases) {
        std::wstring mime;
        EXPECT_EQ(MimeFromExtension(c.path, mime), c.found) << platform::WideToUtf8(c.path);
        if (c.found) {
            EXPECT_EQ(mime, c.mime) << platform::WideToUtf8(c.path);
        }
    }
    std::string format;
    // Writer lookup is case-sensitive, so image/PNG and the image/JPG found above have no writer,
    // which is why a.JPG fails to save below.
    EXPECT_TRUE(FindImageWriterFormat(L"image/png", format));
    EXPECT_FALSE(FindImageWriterFormat(L"image/PNG", format));
    EXPECT_FALSE(FindImageWriterFormat(L"image/JPG", format));
}

struct SaveCase {
    const char* name;  // file name in the temporary folder
    bool saved;
    const char* readAs;  // format a reader finds in the file
};

class SaveImageCases : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveImageCases, TheExtensionChoosesTheWriter) {
    const SaveCase& c = GetParam();
    fhtest::TempDir dir;
    const std::string path = dir.File(c.name);
    // Quality 90 is passed for every format, and whether the file exists must match the reported
    // result.
    EXPECT_EQ(SaveImage(TwoHalves(8, 4), platform::Utf8ToWide(path), 90), c.saved);
    EXPECT_EQ(std::filesystem::exists(path), c.saved);
    if (c.saved) {
        // The reader detects the format from the file's content, so this confirms that the
        // extension chose the writer: jpeg for both .jpg and .jpeg.
        QImageReader reader(QString::fromStdString(path));
        EXPECT_EQ(reader.format().toStdString(), c.readAs);
        EXPECT_EQ(reader.read().size(), QSize(8, 4));
    }
    // Nothing half-written is left beside it either.
    size_t entries = 0;
    // The iterator does not recurse, so only direct entries of the folder are counted.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, c.saved ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveImageCases,
    ::testing::Values(SaveCase{"a.png", true, "png"}, SaveCase{"a.jpg", true, "jpeg"},
                      SaveCase{"a.jpeg", true, "jpeg"}, SaveCase{"a.bmp", true, "bmp"},
                      SaveCase{"a.JPG", false, ""}, SaveCase{"noext", false, ""},
                      SaveCase{"a.xyz", false, ""}),
    [](const ::testing::TestParamInfo<SaveCase>& p) {
        // Dots are not allowed in gtest parameter names, so a.png becomes a_png.
        std::string n = p.param.name;
        for (char& ch : n) {
            if (ch == '.') ch = '_';
        }
        return n;
    });

TEST(ImageHelpers, SaveFailuresAndJpegQuality) {
    fhtest::TempDir dir;
    // A null image and a path inside a folder that does not exist both fail, and the failed null
    // save leaves no file behind.
    EXPECT_FALSE(SaveImage(QImage(), platform::Utf8ToWide(dir.File("null.png")), 90));
    EXPECT_FALSE(SaveImage(TwoHalves(4, 4), platform::Utf8ToWide(dir.File("missing/a.png")), 90));
    EXPECT_FALSE(std::filesystem::exists(dir.File("null.png")));

    // Random pixels compress poorly, so the higher JPEG quality must give the larger file; the
    // low-quality file must still decode at 64 by 64.
    const QImage noise = Noise(64, 64);
    const std::string low = dir.File("q50.jpg");
    const std::string high = dir.File("q95.jpg");
    ASSERT_TRUE(SaveImage(noise, platform::Utf8ToWide(low), 50));
    ASSERT_TRUE(SaveImage(noise, platform::Utf8ToWide(high), 95));
    EXPECT_LT(std::filesystem::file_size(low), std::filesystem::file_size(high));
    EXPECT_EQ(QImage(QString::fromStdString(low)).size(), QSize(64, 64));
}

}  // namespace
}  // namespace kittest::qt

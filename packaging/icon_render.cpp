// Build-time tool: draws an SVG into square PNGs of the given pixel sizes.
//   fh_icon_render LOGO.svg OUTDIR 16 24 32 ...  ->  OUTDIR/<size>.png

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    // At least one size must follow the SVG and folder; usage errors and bad sizes exit with 2, an
    // unreadable SVG or a failed write with 1.
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s LOGO.svg OUTDIR SIZE...\n", argv[0]);
        return 2;
    }
    // No display at build time.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Constructed only after the variable is set, since the platform plugin is chosen here.
    QGuiApplication app(argc, argv);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "%s: not a readable SVG\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        // atoi reads the leading digits, so "32px" gives 32 and "abc" gives 0, which is rejected.
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > 4096) {
            std::fprintf(stderr, "bad size %s\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage's pixels are uninitialised, so it is cleared to transparent before drawing.
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            svg.render(&painter, QRectF(0, 0, size, size));
        }
        // E.g. OUTDIR/16.png; files already written stay when a later size fails.
        const std::string out = std::string(argv[2]) + "/" + std::to_string(size) + ".png";
        if (!image.save(QString::fromStdString(out), "PNG")) {
            std::fprintf(stderr, "%s: cannot write\n", out.c_str());
            return 1;
        }
    }
    return 0;
}

// SPDX-License-Identifier: MIT
// Renders an SVG icon into PNG files of the given sizes (a build step of the icon theme):
//   korvata-iconrender IN.svg OUT-PATTERN SIZE...   (OUT-PATTERN holds "%1" for the size)
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fputs("usage: korvata-iconrender IN.svg OUT-PATTERN SIZE...\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString pattern = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        QImageReader reader(in, "svg");
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        const QString out = pattern.arg(size);
        if (image.isNull() || !image.save(out, "PNG")) {
            std::fprintf(stderr, "korvata-iconrender: %s: %s\n", qPrintable(out),
                         qPrintable(reader.errorString()));
            return 1;
        }
    }
    return 0;
}

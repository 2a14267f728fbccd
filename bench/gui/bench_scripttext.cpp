// SPDX-License-Identifier: MIT
// Script-aware text drawing against Qt's plain text drawing of the same Latin text.
#include "util/gui/scripttext.h"
#include "util/textutils.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

// Compares two ways of drawing one string, in two pairs of benchmarks: the first pair draws at a
// point, the second fits the text into a rectangle with an ellipsis. Both sides of a pair use the
// same image size, font and string, so the difference lies in the drawing calls. Images, painters
// and fonts are set up before the loops and stay outside the timing.
const QString kLatin = QStringLiteral("Vocabulary trainer: the house, the garden (12)");

void BM_TextPlain(benchmark::State &state)
{
    QImage image(400, 30, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setFont(QFont(QStringLiteral("Arial"), 8));
    // Here y is the baseline of the text, so 14 is used where the script version passes 2 with
    // taTop.
    for (auto _ : state)
        painter.drawText(QPointF(2, 14), kLatin);
}

void BM_TextOutScript(benchmark::State &state)
{
    SetDrawingLanguage(LanguageUndefined);
    QImage image(400, 30, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setFont(QFont(QStringLiteral("Arial"), 8));
    for (auto _ : state)
        TextOutScript(painter, 2, 2, taLeft | taTop, nullptr, kLatin);
}

void BM_DrawTextPlain(benchmark::State &state)
{
    QImage image(400, 30, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setFont(QFont(QStringLiteral("Arial"), 8));
    const QRect rect(2, 2, 200, 18);
    for (auto _ : state) {
        // Shortening is repeated inside the loop, because the script version is asked for its
        // ellipsis on every call too.
        const QString shown =
            painter.fontMetrics().elidedText(kLatin, Qt::ElideRight, rect.width());
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}

void BM_DrawTextScript(benchmark::State &state)
{
    SetDrawingLanguage(LanguageUndefined);
    QImage image(400, 30, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setFont(QFont(QStringLiteral("Arial"), 8));
    for (auto _ : state) {
        // Made anew for each call, so every call starts from the same 200 by 18 area.
        QRect rect(2, 2, 200, 18);
        DrawTextScript(painter, kLatin, -1, dtSingleLine | dtVCenter | dtEndEllipsis, rect);
    }
}

} // namespace

BENCHMARK(BM_TextPlain);
BENCHMARK(BM_TextOutScript);
BENCHMARK(BM_DrawTextPlain);
BENCHMARK(BM_DrawTextScript);

int main(int argc, char **argv)
{
    // Qt needs the application object before fonts can be used, even when painting only into an
    // image.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// SPDX-License-Identifier: MIT
#include "gui/resultspainter.h"

#include "document/celltexts.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <string>

namespace {
// Draws the results picture into a given rectangle and makes its text lines, which can be had
// without a painter too. Paint settles the scale of the bars and draws either one distribution or
// two side by side, each through paintOne. That function places the heading from the top and the
// summary from the bottom, and gives the histogram what remains, measured in line heights of the
// painter's current font. Nothing is kept between calls, and the painter gets its state back on
// each way out.
constexpr qreal kMargin = 8;
// The traffic-light colours of the result images: below 50, below 80, 80 and more.
const QColor kLow(0xd9, 0x53, 0x4f);
const QColor kMiddle(0xf0, 0xad, 0x4e);
const QColor kHigh(0x5c, 0xb8, 0x5c);

QColor binColor(int bin)
{
    // Bins count tenths: bin 4, labelled 40, is still low, bins 5 to 7 are middle, and 8 and up
    // are high.
    return bin < 5 ? kLow : bin < 8 ? kMiddle : kHigh;
}

QString number(double value)
{
    // A whole value shows no decimals, another one shows one: 72 gives "72" and 72.04 gives
    // "72.0". The decimal separator is that of the locale.
    return QLocale().toString(value, 'f', value == qRound(value) ? 0 : 1);
}
} // namespace

QString TResultsPainter::TimeText(qint64 seconds)
{
    std::string text;
    // The text may come back empty; 0:00 then fills the gap in the sentence.
    TCellTexts::AppendElapsedText(text, seconds);
    return text.empty() ? QStringLiteral("0:00") : QString::fromStdString(text);
}

QStringList TResultsPainter::SummaryLines(const TResultDistribution &d, bool overUnits)
{
    QStringList lines;
    lines << tr("Done: %1    Not done: %2").arg(d.Done()).arg(d.NotDone());
    // Mean and median are asked for only when there are results. Either branch adds one line, so
    // the summary has three lines and the same height in both cases.
    if (d.Scored() > 0)
        lines << tr("Mean: %1    Median: %2    (%3 with a result)")
                     .arg(number(d.Mean()), number(d.Median()))
                     .arg(d.Scored());
    else
        lines << tr("No results yet");
    lines << (overUnits ? tr("Time: %1 in all, %2 per unit")
                        : tr("Time: %1 in all, %2 per learner"))
                 .arg(TimeText(d.TotalSeconds()), TimeText(qRound64(d.MeanSeconds())));
    return lines;
}

QStringList TResultsPainter::DescriptionLines(const Picture &picture)
{
    // Without a node there is nothing to describe, even while a comparison is on.
    if (picture.title.isEmpty())
        return {};
    if (!picture.compared)
        return SummaryLines(picture.distribution, picture.overUnits);
    // A comparison gives eight lines: two headings with three summary lines each.
    QStringList lines{tr("Before:")};
    lines << SummaryLines(picture.before, picture.overUnits) << tr("After:")
          << SummaryLines(picture.distribution, picture.overUnits);
    return lines;
}

void TResultsPainter::Paint(QPainter &painter, const QRectF &area, const Picture &picture)
{
    // At least 1, because paintOne divides by it and a histogram may hold nothing but zeros.
    const auto highestOf = [](const TResultDistribution &d) {
        return std::max(1, *std::max_element(d.Histogram().begin(), d.Histogram().end()));
    };
    // Without a node the notice takes the whole area once instead of appearing in both halves.
    if (!picture.compared || picture.title.isEmpty()) {
        paintOne(painter, area, picture, highestOf(picture.distribution));
        return;
    }
    // Before on the left, after on the right, with bars of one scale so that they compare.
    const int highest = std::max(highestOf(picture.before), highestOf(picture.distribution));
    // The right side gets the width less this half, so that the two sides fill the area exactly.
    const qreal half = area.width() / 2;
    // paintOne looks at distribution alone, so the older one is moved there in a copy; the copy
    // for the right side already has the right one.
    Picture before = picture;
    before.distribution = picture.before;
    before.title = tr("Before: %1").arg(picture.title);
    Picture after = picture;
    after.title = tr("After: %1").arg(picture.title);
    paintOne(painter, QRectF(area.left(), area.top(), half, area.height()), before, highest);
    paintOne(painter, QRectF(area.left() + half, area.top(), area.width() - half, area.height()),
             after, highest);
    // The divider comes last, since each side first fills its own background with white.
    painter.save();
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawLine(QPointF(area.left() + half, area.top() + kMargin),
                     QPointF(area.left() + half, area.bottom() - kMargin));
    painter.restore();
}

void TResultsPainter::paintOne(QPainter &painter, const QRectF &area, const Picture &picture,
                               int highest)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(area, Qt::white);
    const QRectF inner = area.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const QFont base = painter.font();
    const QFontMetricsF metrics(base);
    // This line height is the unit of the layout below, so the font set on the painter decides how
    // much room the bars get.
    const qreal line = metrics.height();
    painter.setPen(Qt::black);

    if (picture.title.isEmpty()) {
        painter.drawText(inner, Qt::AlignCenter, tr("No node selected"));
        painter.restore();
        return;
    }
    const TResultDistribution &d = picture.distribution;
    QFont bold = base;
    bold.setBold(true);
    painter.setFont(bold);
    const QString title =
        QFontMetricsF(bold).elidedText(picture.title, Qt::ElideRight, inner.width());
    painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), line),
                     Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.setFont(base);
    const QString measure = picture.measure == TResultMeasure::Content
                                ? tr("Content results")
                                : tr("Pronunciation results");
    painter.drawText(QRectF(inner.left(), inner.top() + line, inner.width(), line),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     (picture.overUnits ? tr("%1 over %2 unit(s)") : tr("%1 of %2 learner(s)"))
                         .arg(measure)
                         .arg(d.Learners()));
    // The notice is centred below the two heading lines; summary and histogram are left out.
    if (d.Learners() == 0) {
        painter.drawText(inner.adjusted(0, 2 * line, 0, 0), Qt::AlignCenter,
                         picture.overUnits ? tr("This plan has no units")
                                           : tr("No learner has this node"));
        painter.restore();
        return;
    }

    // Summary lines at the bottom, the histogram fills what is between.
    const QStringList summary = SummaryLines(d, picture.overUnits);
    const qreal summaryTop = inner.bottom() - summary.size() * line;
    for (int i = 0; i < summary.size(); ++i)
        painter.drawText(QRectF(inner.left(), summaryTop + i * line, inner.width(), line),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(summary[i], Qt::ElideRight, inner.width()));

    // Two heading lines and half a line of space. In a picture 320 high with lines of 16, the
    // summary starts at 264 and chartTop is 48, so the chart runs from 64 to 240 and leaves 24 for
    // the labels.
    const qreal chartTop = inner.top() + 2.5 * line;
    // Room for the count above the highest bar and for the bin labels below.
    const QRectF chart(inner.left(), chartTop + line, inner.width(),
                       summaryTop - chartTop - 2.5 * line);
    // A chart lower than one line or with under 4 units of width per bin is dropped, which also
    // catches a negative height. The texts drawn so far remain.
    if (chart.height() < line || chart.width() < TResultDistribution::kBins * 4) {
        painter.restore();
        return;
    }
    const auto &bins = d.Histogram();
    const qreal slot = chart.width() / TResultDistribution::kBins;
    // In a narrow picture (one side of a comparison) every other bin is labelled.
    const int labelStep = metrics.horizontalAdvance(QStringLiteral("90+")) + 2 > slot ? 2 : 1;
    // A slot of 15 gets a gap of 3, one of 40 the full 4.
    const qreal gap = std::min<qreal>(4, slot / 5);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawLine(QPointF(chart.left(), chart.bottom()), QPointF(chart.right(), chart.bottom()));
    for (int i = 0; i < TResultDistribution::kBins; ++i) {
        // The multiplication comes first and is done in floating point, so no fraction is lost: 4
        // of a highest 8 in a chart 176 high gives 88.
        const qreal height = chart.height() * bins[size_t(i)] / highest;
        const QRectF bar(chart.left() + i * slot + gap / 2, chart.bottom() - height, slot - gap,
                         height);
        // An empty bin has neither bar nor count but keeps its label.
        if (bins[size_t(i)] > 0) {
            painter.fillRect(bar, binColor(i));
            painter.setPen(Qt::black);
            painter.drawText(QRectF(bar.left(), bar.top() - line, bar.width(), line),
                             Qt::AlignHCenter | Qt::AlignBottom, QString::number(bins[size_t(i)]));
        }
        // After an empty bin the pen may still be the grey of the base line.
        painter.setPen(Qt::black);
        if (i % labelStep != 0)
            continue;
        // Centred under its bar, and room for a label wider than it.
        painter.drawText(QRectF(chart.left() + (i + 0.5) * slot - labelStep * slot / 2,
                                chart.bottom() + 2, labelStep * slot, line),
                         Qt::AlignHCenter | Qt::AlignTop,
                         i == TResultDistribution::kBins - 1 ? QStringLiteral("90+")
                                                             : QString::number(i * 10));
    }
    painter.restore();
}

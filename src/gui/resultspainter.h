// SPDX-License-Identifier: MIT
#pragma once

#include "document/resultdistribution.h"

#include <QCoreApplication>
#include <QRectF>
#include <QString>

class QPainter;

// Draws the results picture of one place of the learning path: a title, the histogram of the
// learners' results in tenths, and the lines with done / not done, mean and median, and time.
// The same drawing serves the panel, its PNG and its SVG.
class TResultsPainter
{
    Q_DECLARE_TR_FUNCTIONS(TResultsPainter)

public:
    // What the picture shows. An empty title means no node is focused.
    struct Picture
    {
        QString title;
        TResultMeasure measure = TResultMeasure::Content;
        TResultDistribution distribution;
        // The distribution counts the units of one learner's plan, not learners.
        bool overUnits = false;
        // While a comparison with an older snapshot is on: the same place there, drawn on the
        // left ("Before") beside the distribution above ("After"), both bars on one scale.
        bool compared = false;
        TResultDistribution before;
    };

    static void Paint(QPainter &painter, const QRectF &area, const Picture &picture);
    // The text lines under the histogram (also the panel's accessible description).
    static QStringList SummaryLines(const TResultDistribution &distribution,
                                    bool overUnits = false);
    // The accessible description of a picture: its summary lines, those of both sides when
    // compared.
    static QStringList DescriptionLines(const Picture &picture);
    // "m:ss" under an hour, else "h:mm:ss", as the time column shows it.
    static QString TimeText(qint64 seconds);

private:
    // One distribution; highest is the bin count the full bar height stands for.
    static void paintOne(QPainter &painter, const QRectF &area, const Picture &picture,
                         int highest);
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QHash>
#include <QPalette>
#include <span>

// The colours of the learning-path tree on a palette. The level bands are the colour scheme's
// departures from white laid onto the palette's base colour: darker on a light base, lighter on
// a dark one, and toned down together until the palette's text reads on every band with a
// contrast of at least 4.5:1. Texts take the palette's text colour; the scheme's marking text
// colours (tests not done, word folders) are moved towards it as far as that contrast needs.
class TTreeColors
{
public:
    static constexpr double kTextContrast = 4.5; // WCAG AA for normal text
    static constexpr double kLineContrast = 3.0; // WCAG AA for graphics

    explicit TTreeColors(const QPalette &palette);

    // The level colour of a scheme entry (the BackgroundSchemeColor role) on this palette.
    QColor Band(int schemeEntry) const;
    // The colour of text in a scheme entry (the TextSchemeColor role; -1 or the scheme's text
    // entry mean the palette's text colour), readable on the base and on every band.
    QColor Text(int schemeEntry) const;
    // The colour of lines and marks of a scheme entry, visible on the base.
    QColor Line(int schemeEntry) const;
    QColor Grid() const;
    // The colour of a change: green for a rise (sign above 0), red for a fall (below 0), the
    // palette's text colour for none; darker on a light base, lighter on a dark one, only as far
    // as it needs to read on the base, so that it keeps its hue. Cells of changes are drawn on
    // the base: no band would leave room for a hue beside the text's contrast.
    QColor Change(int sign) const;
    // The same hues readable on the base and on every band (marks in banded cells); paler on
    // a dark palette, where the bands leave little room beside the text.
    QColor ChangeOnBands(int sign) const;
    QColor Base() const { return m_base; }

    // The scheme entries of the level bands: depths 0 to 3 and beyond, and the leaves.
    static std::span<const int> BandEntries();
    // WCAG relative luminance and contrast ratio (1 to 21).
    static double Luminance(const QColor &colour);
    static double Contrast(const QColor &a, const QColor &b);

private:
    QColor band(int schemeEntry, double strength) const;
    bool readableOnAll(const QColor &text) const;
    // The colour of that hue (HSL, in turns) that reads on the base.
    QColor readableHue(double hue, bool onBands) const;

    QColor m_base;
    QColor m_text;
    double m_bandStrength = 1.0;
    mutable QHash<int, QColor> m_texts;
    QColor m_rise;
    QColor m_fall;
    QColor m_riseOnBands;
    QColor m_fallOnBands;
};

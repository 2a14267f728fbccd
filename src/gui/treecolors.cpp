// SPDX-License-Identifier: MIT
#include "gui/treecolors.h"

#include "prefs/colorscheme.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kSchemeText = 85;
constexpr int kBandEntries[] = {8, 6, 5, 4, 3, 2, 87};
constexpr int kSearchSteps = 16;
constexpr double kGridShare = 0.15;
// The hues of a change (HSL hue in turns) and their saturation: kept while the lightness moves
// away from the base until the colour reads on it.
constexpr double kRiseHue = 130.0 / 360.0;
constexpr double kFallHue = 2.0 / 360.0;
constexpr double kChangeSaturation = 0.8;

QColor scheme(int entry)
{
    return QColor::fromRgba(SchemeRgb(SchemeColor(entry)));
}

QColor mix(const QColor &from, const QColor &to, double share)
{
    const auto channel = [share](int a, int b) {
        return std::clamp(int(std::lround(a + (b - a) * share)), 0, 255);
    };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
}

// The largest share in [0, 1] for which ok(share) holds, when ok holds below some share and
// fails above it; 0 when it never holds.
template<typename Ok> double largestShare(Ok ok)
{
    if (ok(1.0))
        return 1.0;
    double good = 0.0, bad = 1.0;
    for (int step = 0; step < kSearchSteps; ++step) {
        const double middle = (good + bad) / 2;
        (ok(middle) ? good : bad) = middle;
    }
    return good;
}

// The smallest share in [0, 1] for which ok(share) holds; 1 when only that holds.
template<typename Ok> double smallestShare(Ok ok)
{
    if (ok(0.0))
        return 0.0;
    double bad = 0.0, good = 1.0;
    for (int step = 0; step < kSearchSteps; ++step) {
        const double middle = (good + bad) / 2;
        (ok(middle) ? good : bad) = middle;
    }
    return good;
}
} // namespace

TTreeColors::TTreeColors(const QPalette &palette)
    : m_base(palette.color(QPalette::Active, QPalette::Base)),
      m_text(palette.color(QPalette::Active, QPalette::Text))
{
    m_base.setAlpha(255);
    m_text.setAlpha(255);
    // Stronger bands move towards the text's lightness, so contrast falls as strength grows.
    m_bandStrength = largestShare([this](double strength) {
        return std::all_of(std::begin(kBandEntries), std::end(kBandEntries), [&](int entry) {
            return Contrast(band(entry, strength), m_text) >= kTextContrast;
        });
    });
    m_rise = readableHue(kRiseHue, false);
    m_fall = readableHue(kFallHue, false);
    m_riseOnBands = readableHue(kRiseHue, true);
    m_fallOnBands = readableHue(kFallHue, true);
}

QColor TTreeColors::readableHue(double hue, bool onBands) const
{
    // From the middle lightness towards black on a light base, towards white on a dark one: the
    // first lightness that reads on the base keeps the most colour.
    const bool lightBase = Luminance(m_base) >= Luminance(m_text);
    const auto at = [&](double share) {
        const double lightness = lightBase ? 0.5 * (1 - share) : 0.5 + 0.5 * share;
        return QColor::fromHslF(float(hue), float(kChangeSaturation), float(lightness));
    };
    const auto readable = [this, onBands](const QColor &colour) {
        return onBands ? readableOnAll(colour) : Contrast(colour, m_base) >= kTextContrast;
    };
    const QColor colour = at(smallestShare([&](double s) { return readable(at(s)); }));
    return readable(colour) ? colour.toRgb() : m_text;
}

QColor TTreeColors::Change(int sign) const
{
    return sign > 0 ? m_rise : sign < 0 ? m_fall : m_text;
}

QColor TTreeColors::ChangeOnBands(int sign) const
{
    return sign > 0 ? m_riseOnBands : sign < 0 ? m_fallOnBands : m_text;
}

std::span<const int> TTreeColors::BandEntries()
{
    return kBandEntries;
}

double TTreeColors::Luminance(const QColor &colour)
{
    const auto linear = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
           0.0722 * linear(colour.blue());
}

double TTreeColors::Contrast(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor TTreeColors::band(int schemeEntry, double strength) const
{
    // How far the scheme colour lies below white, per channel, laid onto the base: taken away
    // from a light base, added to a dark one.
    const QColor colour = scheme(schemeEntry);
    const bool lightBase = Luminance(m_base) >= Luminance(m_text);
    const auto channel = [&](int base, int value) {
        const double departure = (255 - value) * strength;
        return std::clamp(int(std::lround(lightBase ? base - departure : base + departure)), 0,
                          255);
    };
    return QColor(channel(m_base.red(), colour.red()), channel(m_base.green(), colour.green()),
                  channel(m_base.blue(), colour.blue()));
}

QColor TTreeColors::Band(int schemeEntry) const
{
    return band(schemeEntry, m_bandStrength);
}

bool TTreeColors::readableOnAll(const QColor &text) const
{
    if (Contrast(text, m_base) < kTextContrast)
        return false;
    return std::all_of(std::begin(kBandEntries), std::end(kBandEntries),
                       [&](int entry) { return Contrast(text, Band(entry)) >= kTextContrast; });
}

QColor TTreeColors::Text(int schemeEntry) const
{
    if (schemeEntry < 0 || schemeEntry == kSchemeText)
        return m_text;
    if (const auto found = m_texts.constFind(schemeEntry); found != m_texts.cend())
        return *found;
    const QColor colour = scheme(schemeEntry);
    const double share =
        smallestShare([&](double s) { return readableOnAll(mix(colour, m_text, s)); });
    const QColor text = mix(colour, m_text, share);
    m_texts.insert(schemeEntry, text);
    return text;
}

QColor TTreeColors::Line(int schemeEntry) const
{
    const QColor colour = scheme(schemeEntry);
    const double share = smallestShare(
        [&](double s) { return Contrast(mix(colour, m_text, s), m_base) >= kLineContrast; });
    return mix(colour, m_text, share);
}

QColor TTreeColors::Grid() const
{
    return mix(m_base, m_text, kGridShare);
}

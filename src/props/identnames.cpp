// SPDX-License-Identifier: MIT
#include "props/identnames.h"

namespace {

// Holds two constant tables that pair numbers with names, one for colours and one for cursors, and
// translates between them in either direction. ColorNames and CursorNames hand out views of the
// tables, and a caller passes such a view to IdentToInt or IntToIdent, which scan it from the
// front and stop at the first match. The tables are static and read-only, so the views stay valid
// for the whole run.
constexpr qint32 sys(int n)
{
    // The high byte FF sets the sign bit, so these values are negative as qint32: sys(0x0F) is
    // 0xFF00000F, or -16777201.
    return qint32(0xFF000000u | unsigned(n));
}

// Plain colours keep red in the low byte and blue in the third, so clRed is 0x000000FF and clBlue
// is 0x00FF0000.
constexpr TIdentMapEntry kColors[] = {
    {0x00000000, "clBlack"},
    {0x00000080, "clMaroon"},
    {0x00008000, "clGreen"},
    {0x00008080, "clOlive"},
    {0x00800000, "clNavy"},
    {0x00800080, "clPurple"},
    {0x00808000, "clTeal"},
    {0x00808080, "clGray"},
    {0x00C0C0C0, "clSilver"},
    {0x000000FF, "clRed"},
    {0x0000FF00, "clLime"},
    {0x0000FFFF, "clYellow"},
    {0x00FF0000, "clBlue"},
    {0x00FF00FF, "clFuchsia"},
    {0x00FFFF00, "clAqua"},
    {0x00FFFFFF, "clWhite"},
    {0x00C0DCC0, "clMoneyGreen"},
    {0x00F0CAA6, "clSkyBlue"},
    {0x00F0FBFF, "clCream"},
    {0x00A4A0A0, "clMedGray"},
    {sys(0x0A), "clActiveBorder"},
    {sys(0x02), "clActiveCaption"},
    {sys(0x0C), "clAppWorkSpace"},
    {sys(0x01), "clBackground"},
    {sys(0x0F), "clBtnFace"},
    {sys(0x14), "clBtnHighlight"},
    {sys(0x10), "clBtnShadow"},
    {sys(0x12), "clBtnText"},
    {sys(0x09), "clCaptionText"},
    {0x20000000, "clDefault"},
    {sys(0x1B), "clGradientActiveCaption"},
    {sys(0x1C), "clGradientInactiveCaption"},
    {sys(0x11), "clGrayText"},
    {sys(0x0D), "clHighlight"},
    {sys(0x0E), "clHighlightText"},
    {sys(0x1A), "clHotLight"},
    {sys(0x0B), "clInactiveBorder"},
    {sys(0x03), "clInactiveCaption"},
    {sys(0x13), "clInactiveCaptionText"},
    {sys(0x18), "clInfoBk"},
    {sys(0x17), "clInfoText"},
    {sys(0x04), "clMenu"},
    {sys(0x1E), "clMenuBar"},
    {sys(0x1D), "clMenuHighlight"},
    {sys(0x07), "clMenuText"},
    {0x1FFFFFFF, "clNone"},
    {sys(0x00), "clScrollBar"},
    {sys(0x15), "cl3DDkShadow"},
    {sys(0x16), "cl3DLight"},
    {sys(0x05), "clWindow"},
    {sys(0x06), "clWindowFrame"},
    {sys(0x08), "clWindowText"},
};

// The value -22 is listed twice, so order matters: IntToIdent turns it into crSizeAll, while
// IdentToInt accepts crSize as well.
constexpr TIdentMapEntry kCursors[] = {
    {0, "crDefault"},   {-2, "crArrow"},      {-3, "crCross"},      {-4, "crIBeam"},
    {-6, "crSizeNESW"}, {-7, "crSizeNS"},     {-8, "crSizeNWSE"},   {-9, "crSizeWE"},
    {-10, "crUpArrow"}, {-11, "crHourGlass"}, {-12, "crDrag"},      {-13, "crNoDrop"},
    {-14, "crHSplit"},  {-15, "crVSplit"},    {-16, "crMultiDrag"}, {-17, "crSQLWait"},
    {-18, "crNo"},      {-19, "crAppStart"},  {-20, "crHelp"},      {-21, "crHandPoint"},
    {-22, "crSizeAll"}, {-22, "crSize"},
};

static_assert(std::size(kColors) == 52);
static_assert(std::size(kCursors) == 22);

} // namespace

std::span<const TIdentMapEntry> ColorNames()
{
    return kColors;
}

std::span<const TIdentMapEntry> CursorNames()
{
    return kCursors;
}

bool IdentToInt(std::span<const TIdentMapEntry> table, QStringView name, qint32 &value)
{
    for (const TIdentMapEntry &entry : table) {
        if (name.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0) {
            value = entry.Value;
            return true;
        }
    }
    // On a miss value is left as it was, so it may be read only after a true result.
    return false;
}

bool IntToIdent(std::span<const TIdentMapEntry> table, qint32 value, QString &name)
{
    for (const TIdentMapEntry &entry : table) {
        if (entry.Value == value) {
            name = QLatin1String(entry.Name);
            return true;
        }
    }
    return false;
}

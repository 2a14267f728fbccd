// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QPaintDevice;
class QPainter;

// Script-aware text output. Course texts in Japanese, Korean, Chinese and Thai are drawn with a
// face that has their characters: the text is cut into runs of characters at or below U+0780 and
// above it, and the runs above are drawn with a substitute face chosen by the drawing language
// (DrawingLanguage() of util/textutils.h) or, when that is undefined, by the Unicode blocks the
// text uses. For every other drawing language the functions are Qt's plain text drawing.

// Which of the faces the substitution prefers are installed. Recorded once from the font
// database on first use; SetInstalledFonts replaces the record (after fonts were added, or in
// tests).
struct TInstalledFonts
{
    bool MicrosoftYaHei = false;
    bool Meiryo = false;
    bool MalgunGothic = false;
    bool SimSun = false;
    bool MSUIGothic = false;
    bool Gulim = false;
};
const TInstalledFonts &InstalledFonts();
void SetInstalledFonts(const TInstalledFonts &fonts);

// The substitute face of a language and whether it is a fallback face (which changes the font's
// character height). An empty face means: the current face stays.
struct TSubstituteFace
{
    QString Face;
    bool Fallback = false;
};
TSubstituteFace SubstituteFace(int language);

// The language whose face draws the text: 25 Thai, 20 Korean, 8 Japanese, 22 Chinese
// (simplified), in that order of precedence by the Unicode blocks present; 0 when none applies.
int DetectTextLanguage(const QString &text);

// The character height of a font (negative: the em height in pixels at dpi), and the height a
// fallback face gets instead for the language.
int FontCharHeight(const QFont &font, int dpi);
int FallbackCharHeight(int language, int height);

// The font that draws the runs above U+0780 for the language (see SubstituteFace) on a device
// of dpi: the current font with normal weight, the substitute face and, for a fallback face, the
// changed character height.
QFont SubstituteFont(const QFont &current, int language, int dpi);

// One run of the text: [Start, Start + Length) and whether the substitute font draws it.
struct TTextRun
{
    int Start = 0;
    int Length = 0;
    bool Substitute = false;
};
// The maximal runs of characters all at or below U+0780 or all above it (U+FFFF counts as
// below).
QList<TTextRun> SplitTextRuns(const QString &text);

// True when the drawing language routes text through the run-splitting renderer (8, 20, 22, 25
// and the undefined language 127).
bool UsesScriptRenderer(int language);

// Options of TextOutScript: alignment of the text at the point (the canvas's text alignment)
// and output options.
enum TTextOutOption : unsigned {
    taLeft = 0,
    taRight = 2,
    taCenter = 6,
    taTop = 0,
    taBaseline = 24,
    etoOpaque = 0x0002,  // the rectangle is filled with the painter's background first
    etoClipped = 0x0004, // the output is clipped to the rectangle
};

// Formats of DrawTextScript (the flag values of the platform these texts were made on).
enum TDrawTextFormat : unsigned {
    dtLeft = 0x0,
    dtCenter = 0x1,
    dtRight = 0x2,
    dtVCenter = 0x4,
    dtWordBreak = 0x10,
    dtSingleLine = 0x20,
    dtNoClip = 0x100,
    dtCalcRect = 0x400,
    dtEndEllipsis = 0x8000,
    dtRtlReading = 0x20000,
};

// Draws text (its first count characters; -1: all) at x, y with the painter's font and pen.
// y is the top of the line unless options hold taBaseline. With the painter in opaque
// background mode the text cell is filled with its background. spacing, when given, holds the
// advance of each character (used by the plain path; the run-splitting path advances by the
// runs' widths).
void TextOutScript(QPainter &canvas, int x, int y, unsigned options, const QRect *rect,
                   const QString &text, int count = -1, const int *spacing = nullptr);

// The width of text and the height of its tallest run, as TextOutScript draws it.
QSize TextExtentScript(QPainter &canvas, const QString &text, int count = -1);
// The same measured for a font on a device of dpi, without a painter.
QSize TextExtentScript(const QFont &font, int dpi, const QString &text, int count = -1);

// Draws text into rect by the format flags and returns the height drawn. With dtCalcRect nothing
// is drawn: rect's right becomes its left plus the widest line and its bottom the end of the
// last line.
int DrawTextScript(QPainter &canvas, const QString &text, int count, unsigned format, QRect &rect);

// The lines DrawTextScript draws for text in a rectangle of width with the font on device (null:
// the screen), by the format's single-line, word-break and end-ellipsis rules.
QStringList LayoutTextScript(const QFont &font, QPaintDevice *device, const QString &text,
                             unsigned format, int width);

// SPDX-License-Identifier: MIT
#include "util/gui/scripttext.h"

#include "util/textutils.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Draws, measures and breaks text whose characters may need two fonts: the current one, and a
// substitute chosen by language for characters above U+0780. The script paths resolve a language
// from the drawing language or, when that is undefined, from the text itself, and hand it to a
// RunRenderer, which splits text into runs and keeps them on one baseline. Line layout measures
// through that same renderer, so breaks and ellipses agree with what is drawn. DrawTextScript
// leaves languages outside the script set to Qt's own layout. The record of installed fonts is
// shared by the whole process and filled on first use.
constexpr char16_t kSplitAbove = 0x0780;
// The right edge, in the painter's coordinates, of the clip put around a substitute run in opaque
// mode; a run at x = 48 gets a clip 2000 wide.
constexpr int kOpaqueClipRight = 2048;

// Empty until the first query or the first SetInstalledFonts, which is how InstalledFonts knows
// whether a scan is still due.
std::optional<TInstalledFonts> &installedRecord()
{
    static std::optional<TInstalledFonts> record;
    return record;
}

TInstalledFonts scanInstalledFonts()
{
    const QStringList families = QFontDatabase::families();
    auto has = [&](const char *name) {
        return families.contains(QString::fromLatin1(name), Qt::CaseInsensitive);
    };
    TInstalledFonts fonts;
    fonts.MicrosoftYaHei = has("Microsoft YaHei");
    fonts.Meiryo = has("Meiryo");
    fonts.MalgunGothic = has("Malgun Gothic");
    fonts.SimSun = has("SimSun");
    fonts.MSUIGothic = has("MS UI Gothic");
    fonts.Gulim = has("Gulim");
    return fonts;
}

// Without a device 96 dpi is assumed, the same default LayoutTextScript uses.
int deviceDpi(const QPainter &canvas)
{
    const QPaintDevice *device = canvas.device();
    return device ? device->logicalDpiY() : 96;
}

// A negative count, or one at or beyond the length, gives the whole text. The view borrows the
// characters of text, so text must outlive it.
QStringView leftPart(const QString &text, int count)
{
    QStringView view(text);
    return count < 0 || count >= view.size() ? view : view.left(count);
}

// The language whose face a text is drawn with: the drawing language, or the detected one.
int resolvedLanguage(QStringView text)
{
    const int language = DrawingLanguage();
    return language == LanguageUndefined ? DetectTextLanguage(text.toString()) : language;
}

// U+0780 itself stays with the current font, and so does U+FFFF. Both halves of a surrogate pair
// lie above the limit, so a pair is never divided between two runs.
bool isSubstituteChar(char16_t c)
{
    return c > kSplitAbove && c != 0xFFFF;
}

// Measures and draws one line of text in runs: the runs above U+0780 with the substitute font,
// the others with the current font, on a common baseline.
class RunRenderer
{
public:
    // The metrics are built from the parameters, for the device the text goes to. The substitute
    // font is left unmade, so text without such characters never pays for it.
    RunRenderer(const QFont &font, QPaintDevice *device, int dpi, int language)
        : m_font(font), m_device(device), m_dpi(dpi), m_language(language), m_metrics(font, device)
    {
    }

    const QFontMetricsF &Metrics() const { return m_metrics; }

    // Measures each run with its own font and adds the advances. This is the same sum by which
    // Draw moves x, so alignment computed from it matches the output.
    double Width(QStringView text) const
    {
        if (!hasSubstitute(text))
            return m_metrics.horizontalAdvance(text.toString());
        double width = 0;
        forEachRun(text, [&](QStringView run, bool substitute) {
            width += metricsFor(substitute).horizontalAdvance(run.toString());
        });
        return width;
    }

    // The advance of one character on its own, without the kerning that Width sees between
    // neighbours; elided therefore uses it only for an estimate.
    double CharAdvance(QChar c) const
    {
        return metricsFor(isSubstituteChar(c.unicode())).horizontalAdvance(c);
    }

    // The height is that of the tallest run, so a text entirely above U+0780 reports the
    // substitute font's height alone. Empty text has width 0 and the current font's height.
    QSizeF Extent(QStringView text) const
    {
        if (!hasSubstitute(text))
            return {m_metrics.horizontalAdvance(text.toString()), m_metrics.height()};
        double width = 0, height = 0;
        forEachRun(text, [&](QStringView run, bool substitute) {
            const QFontMetricsF &fm = metricsFor(substitute);
            width += fm.horizontalAdvance(run.toString());
            height = std::max(height, fm.height());
        });
        return {width, height};
    }

    // Draws text with the top of the line at top (the current font's line).
    void Draw(QPainter &canvas, double x, double top, QStringView text) const
    {
        // The baseline comes from the current font for all runs; a substitute face with a larger
        // ascent reaches above top instead of pushing the line down.
        const double baseline = top + m_metrics.ascent();
        if (!hasSubstitute(text)) {
            canvas.setFont(m_font);
            canvas.drawText(QPointF(x, baseline), text.toString());
            return;
        }
        const bool opaque = canvas.backgroundMode() == Qt::OpaqueMode;
        forEachRun(text, [&](QStringView run, bool substitute) {
            const QString part = run.toString();
            const QFontMetricsF &fm = metricsFor(substitute);
            if (substitute) {
                // The save and restore pair keeps both the substitute font and the clip from
                // leaking into the next run.
                canvas.save();
                canvas.setFont(m_substitute);
                // An opaque background covers the substitute font's own height, which may exceed
                // the line's. The clip cuts it to the current font's line so that neighbouring
                // lines are not painted over. A clip already set is narrowed, not replaced.
                if (opaque)
                    canvas.setClipRect(QRectF(x, top, kOpaqueClipRight - x, m_metrics.height()),
                                       canvas.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
                canvas.drawText(QPointF(x, baseline), part);
                canvas.restore();
            } else {
                canvas.setFont(m_font);
                canvas.drawText(QPointF(x, baseline), part);
            }
            x += fm.horizontalAdvance(part);
        });
        // After a substitute run, restore brings back whatever font was set before it, so the font
        // is set once more to leave the painter as the short path above does.
        canvas.setFont(m_font);
    }

private:
    bool hasSubstitute(QStringView text) const
    {
        return std::any_of(text.begin(), text.end(),
                           [](QChar c) { return isSubstituteChar(c.unicode()); });
    }

    // Makes the substitute font and its metrics together on first need and keeps them for the
    // renderer's lifetime. A later SetInstalledFonts does not reach a renderer that has already
    // made them.
    const QFontMetricsF &metricsFor(bool substitute) const
    {
        if (!substitute)
            return m_metrics;
        if (!m_substituteMetrics) {
            m_substitute = SubstituteFont(m_font, m_language, m_dpi);
            m_substituteMetrics.emplace(m_substitute, m_device);
        }
        return *m_substituteMetrics;
    }

    // Calls fn for each maximal run from left to right, and not at all for empty text. Two Latin
    // letters, two ideographs and one more letter give the ranges [0, 2), [2, 4) and [4, 5). The
    // split must stay the same as in SplitTextRuns.
    template<typename Fn> void forEachRun(QStringView text, Fn fn) const
    {
        qsizetype start = 0;
        while (start < text.size()) {
            const bool substitute = isSubstituteChar(text[start].unicode());
            qsizetype end = start + 1;
            while (end < text.size() && isSubstituteChar(text[end].unicode()) == substitute)
                ++end;
            if (substitute)
                metricsFor(true); // makes m_substitute
            fn(text.mid(start, end - start), substitute);
            start = end;
        }
    }

    QFont m_font;
    QPaintDevice *m_device; // not owned
    int m_dpi;
    int m_language;
    QFontMetricsF m_metrics;
    // Filled by const methods through metricsFor, and valid only once m_substituteMetrics holds a
    // value.
    mutable QFont m_substitute;
    mutable std::optional<QFontMetricsF> m_substituteMetrics;
};

// --- line layout of DrawTextScript ---

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}
bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\v' || c == u'\r';
}
// The range also spans kana and Hangul syllables, so Japanese and Korean text may break between
// characters without a blank.
bool isIdeographicRange(QChar c)
{
    return c.unicode() >= 0x2E80 && c.unicode() <= 0xFA2D;
}
// Punctuation that stays with the text before it.
bool isTrailingPunctuation(QChar c)
{
    switch (c.unicode()) {
    case u'!':
    case u',':
    case u'.':
    case u'/':
    case u':':
    case u';':
    case u'?':
    case 0x00A1:
    case 0x00BF:
    case 0x3001:
    case 0x3002:
        return true;
    default:
        return false;
    }
}
// The ideographic comma and full stop (U+3001, U+3002) lie in the range but are left out here, so
// they never count as words that could begin a line.
bool isOwnWord(QChar c)
{
    return isIdeographicRange(c) && !isTrailingPunctuation(c);
}

// The end of the word that starts at or after pos (blanks before it belong to it).
qsizetype nextWordEnd(QStringView line, qsizetype pos)
{
    const qsizetype n = line.size();
    while (pos < n && isBlank(line[pos]))
        ++pos;
    if (pos >= n)
        return n;
    qsizetype end = pos;
    if (isOwnWord(line[pos])) {
        end = pos + 1;
    } else {
        // A hyphen or U+00AC ends the word but stays in it: "well-known" has word ends at 5 and
        // 10, so a line may break after the hyphen.
        while (end < n && !isBlank(line[end]) && !isOwnWord(line[end])) {
            const QChar c = line[end++];
            if (c == u'-' || c == QChar(0x00AC))
                break;
        }
    }
    // Attaches punctuation after an ideograph or a hyphen, so it is not carried to the next line:
    // an ideograph followed by U+3002 ends at 2, not 1.
    while (end < n && isTrailingPunctuation(line[end]))
        ++end;
    return end;
}

QStringView trimmedRight(QStringView s)
{
    qsizetype n = s.size();
    while (n > 0 && isBlank(s[n - 1]))
        --n;
    return s.left(n);
}

// Cuts one paragraph into lines that fit width; a line whose first word does not fit takes
// the rest of the paragraph.
void breakParagraph(QStringView para, double width, const RunRenderer &r, QList<QString> &lines)
{
    qsizetype pos = 0;
    bool first = true;
    // The first flag lets an empty paragraph through once, so that it still yields one empty line.
    while (pos < para.size() || first) {
        // Blanks at a break are dropped from the start of the following line, while the
        // paragraph's own leading blanks remain as indentation.
        if (!first)
            while (pos < para.size() && isBlank(para[pos]))
                ++pos;
        if (!first && pos >= para.size())
            break;
        first = false;
        qsizetype best = -1;
        for (qsizetype k = pos; k < para.size();) {
            const qsizetype next = nextWordEnd(para, k);
            // The whole candidate line is measured anew for each word, since word widths added up
            // would miss kerning. Blanks at its end do not count against the width.
            if (r.Width(trimmedRight(para.mid(pos, next - pos))) > width)
                break;
            best = next;
            k = next;
        }
        // Not even one word fits. The rest is taken uncut, so a line can be wider than width, and
        // later words that would have fitted on their own line are not broken off.
        if (best < 0 || best == pos) {
            lines.append(para.mid(pos).toString());
            break;
        }
        lines.append(trimmedRight(para.mid(pos, best - pos)).toString());
        pos = best;
    }
}

// The longest prefix of line that fits into width together with "...", followed by "...".
// Character advances give the estimate; whole measurements correct it for kerning.
QString elided(const QString &line, double width, const RunRenderer &r)
{
    const QString dots = QStringLiteral("...");
    const double dotsWidth = r.Width(dots);
    double sum = 0;
    qsizetype k = 0;
    for (; k < line.size(); ++k) {
        const double advance = r.CharAdvance(line[k]);
        // With characters 10 wide, dots 12 wide and a width of 100 the estimate stops at 8: 80 +
        // 12 fits, 90 + 12 does not.
        if (sum + advance + dotsWidth > width)
            break;
        sum += advance;
    }
    auto fits = [&](qsizetype n) {
        return r.Width(QStringView(line).left(n)) + dotsWidth <= width;
    };
    // Shrinks first and then grows, because kerning may make the real width larger or smaller than
    // the estimate. At k = 0 nothing is checked, so the dots are returned even where they do not
    // fit.
    while (k > 0 && !fits(k))
        --k;
    while (k < line.size() && fits(k + 1))
        ++k;
    return line.left(k) + dots;
}

// Shared by DrawTextScript and LayoutTextScript. The result holds at least one line, also for
// empty text.
QList<QString> layoutLines(QStringView text, unsigned format, double width, const RunRenderer &r)
{
    QList<QString> lines;
    // A single line keeps its line-end characters and is not wrapped even when dtWordBreak is set.
    // The ellipsis applies only in this branch.
    if (format & dtSingleLine) {
        QString line = text.toString();
        if ((format & dtEndEllipsis) && r.Width(line) > width)
            line = elided(line, width, r);
        lines.append(line);
        return lines;
    }
    qsizetype start = 0;
    while (true) {
        qsizetype end = start;
        while (end < text.size() && !isLineEnd(text[end]))
            ++end;
        const QStringView para = text.mid(start, end - start);
        if (format & dtWordBreak)
            breakParagraph(para, width, r, lines);
        else
            lines.append(para.toString());
        if (end >= text.size())
            break;
        // A carriage return followed by a line feed ends one line.
        start =
            end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
        // A line end that closes the text adds no empty line: "a\n" gives one line and "a\n\n"
        // gives two.
        if (start >= text.size())
            break;
    }
    return lines;
}

// Centring wins when both dtCenter and dtRight are set, as it does in DrawTextScript.
Qt::Alignment qtHorizontal(unsigned format)
{
    if (format & dtCenter)
        return Qt::AlignHCenter;
    if (format & dtRight)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

// The platform's formatted drawing: Qt's own text layout.
int plainDrawText(QPainter &canvas, const QString &text, unsigned format, QRect &rect)
{
    int flags = int(qtHorizontal(format));
    // Vertical centring counts only for a single line; several lines start at the top whatever
    // dtVCenter says.
    if ((format & dtSingleLine) && (format & dtVCenter))
        flags |= Qt::AlignVCenter;
    else
        flags |= Qt::AlignTop;
    if (format & dtSingleLine)
        flags |= Qt::TextSingleLine;
    else if (format & dtWordBreak)
        flags |= Qt::TextWordWrap;
    if (format & dtNoClip)
        flags |= Qt::TextDontClip;
    const QFontMetrics fm(canvas.font(), canvas.device());
    QString shown = text;
    // Shortened before measuring, so dtCalcRect reports the size of the elided text.
    if ((format & dtSingleLine) && (format & dtEndEllipsis))
        shown = fm.elidedText(text, Qt::ElideRight, rect.width());
    if (format & dtCalcRect) {
        // The height of 1 << 20 leaves room for all wrapped lines, while the width stays the
        // caller's because it decides where words wrap.
        const QRect br = fm.boundingRect(QRect(rect.left(), rect.top(), rect.width(), 1 << 20),
                                         flags & ~(Qt::AlignVCenter), shown);
        rect.setWidth(br.width());
        rect.setHeight(br.height());
        return br.height();
    }
    if (format & dtRtlReading)
        canvas.setLayoutDirection(Qt::RightToLeft);
    QRect drawn;
    canvas.drawText(rect, flags, shown, &drawn);
    return drawn.height();
}

} // namespace

const TInstalledFonts &InstalledFonts()
{
    std::optional<TInstalledFonts> &record = installedRecord();
    if (!record)
        record = scanInstalledFonts();
    return *record;
}

// Called before the first query, this also prevents the scan. A reference obtained earlier from
// InstalledFonts sees the new values, since the record is overwritten in place.
void SetInstalledFonts(const TInstalledFonts &fonts)
{
    installedRecord() = fonts;
}

TSubstituteFace SubstituteFace(int language)
{
    const TInstalledFonts &fonts = InstalledFonts();
    // Only the preferred face is checked; the fallback is named whether or not it is installed.
    auto pick = [](bool preferred, const char *face, const char *fallback) {
        return preferred ? TSubstituteFace{QString::fromLatin1(face), false}
                         : TSubstituteFace{QString::fromLatin1(fallback), true};
    };
    switch (language) {
    case LanguageJapanese:
        return pick(fonts.Meiryo, "Meiryo", "MS UI Gothic");
    case LanguageKorean:
        return pick(fonts.MalgunGothic, "Malgun Gothic", "Gulim");
    case LanguageChineseSimplified:
        return pick(fonts.MicrosoftYaHei, "Microsoft YaHei", "SimSun");
    case LanguageThai:
        // Thai has no preferred face to test, so it is marked as a fallback and its character
        // height goes through FallbackCharHeight.
        return {QStringLiteral("Tahoma"), true};
    default:
        return {};
    }
}

// One character of a block is enough to set its flag; how many there are plays no part, only the
// order of the tests below.
int DetectTextLanguage(const QString &text)
{
    bool thai = false, hangul = false, kana = false, cjk = false, fullwidth = false;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x0E00)
            continue;
        if (c <= 0x0EFF)
            thai = true; // Thai, Lao
        else if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) ||
                 (c >= 0xAC00 && c <= 0xD7AF))
            hangul = true; // Hangul Jamo, Compatibility Jamo, Syllables
        else if (c >= 0x3040 && c <= 0x30FF)
            kana = true; // Hiragana, Katakana
        else if ((c >= 0x2E80 && c <= 0x2EFF) || (c >= 0x3000 && c <= 0x303F) ||
                 (c >= 0x3300 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
                 (c >= 0xF900 && c <= 0xFAFF))
            cjk = true; // radicals, symbols, compatibility, extension A, ideographs
        else if (c >= 0xFF00 && c <= 0xFFEF)
            fullwidth = true;
    }
    if (thai)
        return LanguageThai;
    if (hangul)
        return LanguageKorean;
    // Kana is tested before ideographs because Japanese mixes the two; ideographs without any kana
    // are taken for Chinese.
    if (kana)
        return LanguageJapanese;
    if (cjk)
        return LanguageChineseSimplified;
    if (fullwidth)
        return LanguageJapanese;
    return LanguageNone;
}

// A pixel size is set only on fonts specified in pixels; otherwise points are converted, so 12
// points at 96 dpi give -16.
int FontCharHeight(const QFont &font, int dpi)
{
    if (font.pixelSize() > 0)
        return -font.pixelSize();
    return -int(std::lround(font.pointSizeF() * dpi / 72.0));
}

// Only the exact heights listed change, and each is mapped once: -12 becomes -13, which is not
// mapped again to -15. Heights are negative, so a positive 12 passes unchanged.
int FallbackCharHeight(int language, int height)
{
    if (language == LanguageThai) {
        switch (height) {
        case -23:
            return -21;
        case -16:
            return -15;
        default:
            return height;
        }
    }
    switch (height) {
    case -13:
        return -15;
    case -12:
        return -13;
    case -11:
        return -12;
    default:
        return height;
    }
}

QFont SubstituteFont(const QFont &current, int language, int dpi)
{
    QFont font = current;
    font.setWeight(QFont::Normal);
    const TSubstituteFace face = SubstituteFace(language);
    // No face is known for the language, so the runs keep the current face and differ from it at
    // most in weight.
    if (face.Face.isEmpty())
        return font;
    font.setFamilies({face.Face});
    if (face.Fallback) {
        const int height = FontCharHeight(current, dpi);
        const int changed = FallbackCharHeight(language, height);
        // With Meiryo absent, a 9 point font at 96 dpi has height -12 and becomes 13 pixels. When
        // the height stays the same the size is not touched, so a font given in points remains so.
        if (changed != height)
            font.setPixelSize(-changed);
    }
    return font;
}

QList<TTextRun> SplitTextRuns(const QString &text)
{
    QList<TTextRun> runs;
    for (int i = 0; i < text.size(); ++i) {
        const bool substitute = isSubstituteChar(text[i].unicode());
        // A new run opens with length 0 and is counted up below together with its first character.
        if (runs.isEmpty() || runs.back().Substitute != substitute)
            runs.append({i, 0, substitute});
        ++runs.back().Length;
    }
    return runs;
}

// The undefined language belongs here because the text must then be examined to find its face.
bool UsesScriptRenderer(int language)
{
    return language == LanguageJapanese || language == LanguageKorean ||
           language == LanguageChineseSimplified || language == LanguageThai ||
           language == LanguageUndefined;
}

void TextOutScript(QPainter &canvas, int x, int y, unsigned options, const QRect *rect,
                   const QString &text, int count, const int *spacing)
{
    const QStringView shown = leftPart(text, count);
    const QFont font = canvas.font();
    // Covers the clip and the fonts set while drawing, so the caller gets the painter back as it
    // was.
    canvas.save();
    if (rect && (options & etoOpaque))
        canvas.fillRect(*rect, canvas.background());
    if (rect && (options & etoClipped))
        canvas.setClipRect(*rect, Qt::IntersectClip);

    const bool script = UsesScriptRenderer(DrawingLanguage());
    const RunRenderer r(font, canvas.device(), deviceDpi(canvas),
                        script ? resolvedLanguage(shown) : LanguageNone);
    const unsigned horizontal = options & taCenter;
    if (horizontal == taCenter || horizontal == taRight) {
        const double width = r.Width(shown);
        // A text 50 wide placed at x = 100 starts at 75 when centred and at 50 when right-aligned.
        x -= int(std::lround(horizontal == taCenter ? width / 2 : width));
    }
    // Draw adds the ascent to top again, so with taBaseline the baseline falls on y: an ascent of
    // 12 and y = 100 give top 88.
    const double top = (options & taBaseline) == taBaseline ? y - r.Metrics().ascent() : y;
    if (script || !spacing) {
        r.Draw(canvas, x, top, shown);
    } else {
        // Plain output with explicit advances, one character at a time.
        double cx = x;
        // spacing must hold an entry for each character shown. The painter's current font draws
        // them all, without substitution.
        for (qsizetype i = 0; i < shown.size(); ++i) {
            canvas.drawText(QPointF(cx, top + r.Metrics().ascent()), QString(shown[i]));
            cx += spacing[i];
        }
    }
    canvas.restore();
}

QSize TextExtentScript(const QFont &font, int dpi, const QString &text, int count)
{
    const QStringView shown = leftPart(text, count);
    const int language = DrawingLanguage();
    const bool script = UsesScriptRenderer(language);
    const RunRenderer r(font, nullptr, dpi, script ? resolvedLanguage(shown) : LanguageNone);
    const QSizeF size = r.Extent(shown);
    // The small allowance keeps rounding noise from adding a pixel: 40.0000001 stays 40, while
    // 40.2 becomes 41.
    return {int(std::ceil(size.width() - 1e-6)), int(std::ceil(size.height() - 1e-6))};
}

QSize TextExtentScript(QPainter &canvas, const QString &text, int count)
{
    const QStringView shown = leftPart(text, count);
    const bool script = UsesScriptRenderer(DrawingLanguage());
    const RunRenderer r(canvas.font(), canvas.device(), deviceDpi(canvas),
                        script ? resolvedLanguage(shown) : LanguageNone);
    const QSizeF size = r.Extent(shown);
    return {int(std::ceil(size.width() - 1e-6)), int(std::ceil(size.height() - 1e-6))};
}

int DrawTextScript(QPainter &canvas, const QString &text, int count, unsigned format, QRect &rect)
{
    const QString shown = leftPart(text, count).toString();
    if (!UsesScriptRenderer(DrawingLanguage()))
        return plainDrawText(canvas, shown, format, rect);

    const RunRenderer r(canvas.font(), canvas.device(), deviceDpi(canvas), resolvedLanguage(shown));
    const QList<QString> lines = layoutLines(shown, format, rect.width(), r);
    // All lines advance by the current font's height, even those holding taller substitute runs,
    // which keeps the line spacing even.
    const int lineHeight = int(std::ceil(r.Metrics().height() - 1e-6));

    if (format & dtCalcRect) {
        // The width may come out larger than the one passed in, when a first word did not fit its
        // line.
        double widest = 0;
        for (const QString &line : lines)
            widest = std::max(widest, r.Width(line));
        const int height = lineHeight * int(lines.size());
        rect.setWidth(int(std::ceil(widest - 1e-6)));
        rect.setHeight(height);
        return height;
    }

    canvas.save();
    if (!(format & dtNoClip))
        canvas.setClipRect(rect, Qt::IntersectClip);
    if (format & dtRtlReading)
        canvas.setLayoutDirection(Qt::RightToLeft);
    // Top plus height is used because QRect::bottom() lies one less.
    const int bottom = rect.top() + rect.height();
    int y = rect.top();
    // A line taller than the rectangle starts above it: height 10 and line height 16 shift y by
    // -3.
    if ((format & dtSingleLine) && (format & dtVCenter))
        y += (rect.height() - lineHeight) / 2;
    int drawn = 0;
    for (const QString &line : lines) {
        // A line that starts inside the rectangle is drawn and counted in full, even with dtNoClip
        // unset: three lines of 16 in a height of 40 return 48. Lines starting at or below the
        // bottom are skipped.
        if (y >= bottom)
            break;
        double x = rect.left();
        if (format & (dtCenter | dtRight)) {
            const double width = r.Width(line);
            x += (format & dtCenter) ? (rect.width() - width) / 2 : rect.width() - width;
        }
        r.Draw(canvas, x, y, line);
        y += lineHeight;
        drawn += lineHeight;
    }
    canvas.restore();
    return drawn;
}

QStringList LayoutTextScript(const QFont &font, QPaintDevice *device, const QString &text,
                             unsigned format, int width)
{
    const bool script = UsesScriptRenderer(DrawingLanguage());
    const RunRenderer r(font, device, device ? device->logicalDpiY() : 96,
                        script ? resolvedLanguage(text) : LanguageNone);
    return layoutLines(text, format, width, r);
}

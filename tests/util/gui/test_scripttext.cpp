// SPDX-License-Identifier: MIT
#include "support/guienvironment.h"
#include "util/gui/scripttext.h"
#include "util/textutils.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Sets the drawing language and the installed-font record for one test, restoring both.
class ScriptTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both settings are shared by the whole process, so they are kept here and put back in
        // TearDown, or a test would change the results of those that run after it.
        m_language = DrawingLanguage();
        m_fonts = InstalledFonts();
        // With no preferred face recorded as installed, substitution gives the fallback faces on
        // every machine. The drawing language is not set here: tests that measure or draw must
        // choose it themselves.
        SetInstalledFonts({});
    }
    void TearDown() override
    {
        SetDrawingLanguage(m_language);
        SetInstalledFonts(m_fonts);
    }
    // A size in pixels keeps the expected heights independent of the screen's resolution, which a
    // size in points would bring in.
    static QFont testFont(int pixels = 13)
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(pixels);
        return font;
    }

private:
    int m_language = LanguageUndefined;
    TInstalledFonts m_fonts;
};

// The width stays a fraction on purpose. The tests add several of them and round once at the end,
// as the measured code is expected to do.
double advance(const QFont &font, const QString &text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

} // namespace

TEST_F(ScriptTextTest, RunsSplitAtU0780)
{
    // A run is given as start, length and whether it needs a substitute font. In "abc" with two
    // ideographs the first run is (0, 3, false) and the second starts where it ended, (3, 2,
    // true). Runs cover the text without gaps, and an empty text has none.
    struct Row
    {
        QString text;
        QList<std::tuple<int, int, bool>> runs;
    };
    const Row rows[] = {
        {QString(), {}},
        {QStringLiteral("abc"), {{0, 3, false}}},
        {QStringLiteral("abc\u4E2D\u6587"), {{0, 3, false}, {3, 2, true}}},
        {QStringLiteral("\u4E2Da\u4E2D"), {{0, 1, true}, {1, 1, false}, {2, 1, true}}},
        // The boundary itself stays with the current font; U+FFFF is never substituted.
        {QStringLiteral("\u0780\u0781"), {{0, 1, false}, {1, 1, true}}},
        {QStringLiteral("\u0430\uFFFF\u0E01"), {{0, 2, false}, {2, 1, true}}},
    };
    for (const Row &row : rows) {
        // The runs are copied into tuples so that the whole list can be compared at once.
        QList<std::tuple<int, int, bool>> got;
        for (const TTextRun &run : SplitTextRuns(row.text))
            got.append({run.Start, run.Length, run.Substitute});
        EXPECT_EQ(got, row.runs) << row.text.toStdString();
    }
}

TEST_F(ScriptTextTest, LanguageDetectionFollowsTheBlockOrder)
{
    // The kind of character decides, not its place in the text: Thai or Lao first, then Hangul,
    // kana, ideographs and last the fullwidth forms. So kana after an ideograph still gives
    // Japanese, while a fullwidth letter before one gives Chinese. Latin and Cyrillic letters
    // alone give LanguageNone.
    const std::pair<QString, int> rows[] = {
        {QStringLiteral("Hello \u00E9\u0416"), LanguageNone},
        {QStringLiteral("ab \u4E2D\u6587"), LanguageChineseSimplified},
        {QStringLiteral("\u3001"), LanguageChineseSimplified},       // CJK punctuation
        {QStringLiteral("\uF900"), LanguageChineseSimplified},       // compatibility ideograph
        {QStringLiteral("\u4E2D\u3072"), LanguageJapanese},          // Hiragana beats ideographs
        {QStringLiteral("\u30AB"), LanguageJapanese},                // Katakana
        {QStringLiteral("\uFF21"), LanguageJapanese},                // fullwidth form alone
        {QStringLiteral("\uFF21\u4E2D"), LanguageChineseSimplified}, // ideographs come first
        {QStringLiteral("\u3072\uD55C"), LanguageKorean},            // Hangul beats kana
        {QStringLiteral("\u3131"), LanguageKorean},                  // compatibility jamo
        {QStringLiteral("\uD55C\u0E01"), LanguageThai},              // Thai beats everything
        {QStringLiteral("\u0E81"), LanguageThai},                    // Lao
    };
    for (const auto &[text, language] : rows)
        EXPECT_EQ(DetectTextLanguage(text), language) << text.toStdString();
}

TEST_F(ScriptTextTest, SubstituteFaceDependsOnTheInstalledFonts)
{
    // Fallback tells that the preferred face is not in use. Thai reports it even with all fonts
    // recorded, since Tahoma is its only face here. German has an empty face, which means that no
    // substitution is needed.
    struct Row
    {
        int language;
        TInstalledFonts fonts;
        const char *face;
        bool fallback;
    };
    TInstalledFonts all;
    all.MicrosoftYaHei = all.Meiryo = all.MalgunGothic = true;
    const Row rows[] = {
        {LanguageJapanese, all, "Meiryo", false},
        {LanguageJapanese, {}, "MS UI Gothic", true},
        {LanguageKorean, all, "Malgun Gothic", false},
        {LanguageKorean, {}, "Gulim", true},
        {LanguageChineseSimplified, all, "Microsoft YaHei", false},
        {LanguageChineseSimplified, {}, "SimSun", true},
        {LanguageThai, all, "Tahoma", true},
        {LanguageGerman, all, "", false},
    };
    for (const Row &row : rows) {
        // The record must be set before the call, because the face is chosen from it.
        SetInstalledFonts(row.fonts);
        const TSubstituteFace face = SubstituteFace(row.language);
        EXPECT_EQ(face.Face, QString::fromLatin1(row.face)) << row.language;
        EXPECT_EQ(face.Fallback, row.fallback) << row.language;
    }
}

TEST_F(ScriptTextTest, FallbackFacesChangeTheCharacterHeight)
{
    // The new height is no fixed multiple of the old one. For Chinese 13 becomes 15 while 14 stays
    // 14, and for Thai 16 becomes 15 and 23 becomes 21. Each row is therefore a case of its own
    // and cannot be derived from its neighbours.
    struct Row
    {
        int language;
        int pixels;
        bool yaHeiInstalled;
        int expectedPixels;
    };
    const Row rows[] = {
        {LanguageChineseSimplified, 13, false, 15},
        {LanguageChineseSimplified, 12, false, 13},
        {LanguageChineseSimplified, 11, false, 12},
        {LanguageChineseSimplified, 14, false, 14},
        {LanguageChineseSimplified, 13, true, 13}, // the preferred face keeps the height
        {LanguageJapanese, 11, false, 12},
        {LanguageThai, 23, false, 21},
        {LanguageThai, 16, false, 15},
        {LanguageThai, 13, false, 13},
    };
    for (const Row &row : rows) {
        TInstalledFonts fonts;
        fonts.MicrosoftYaHei = row.yaHeiInstalled;
        SetInstalledFonts(fonts);
        QFont current = testFont(row.pixels);
        // Bold is set only to show that the substitute does not take it over: its weight is
        // expected to be normal.
        current.setBold(true);
        const QFont font = SubstituteFont(current, row.language, 96);
        EXPECT_EQ(font.pixelSize(), row.expectedPixels) << row.language << " " << row.pixels;
        EXPECT_EQ(font.weight(), QFont::Normal);
    }
    // A point-sized font: 8 points at 96 dpi are 11 pixels, which the fallback makes 12.
    QFont arial(QStringLiteral("Arial"), 8);
    // 8 * 96 / 72 is 10.67, rounded to 11. The height is negative, the Windows way of giving the
    // size of the characters without the leading.
    EXPECT_EQ(FontCharHeight(arial, 96), -11);
    // The record from the last row is still in force and has no Malgun Gothic, so Korean takes its
    // fallback face and 11 becomes 12.
    EXPECT_EQ(SubstituteFont(arial, LanguageKorean, 96).pixelSize(), 12);
}

TEST_F(ScriptTextTest, ExtentSumsTheRunsInTheirFonts)
{
    const QFont font = testFont();
    const QString latin = QStringLiteral("Hello ");
    const QString ideographs = QStringLiteral("\u4E2D\u6587");
    const QString hiragana = QStringLiteral("\u3072\u3089");

    // Undefined lets the text itself decide the language. With a set language such as German,
    // further down, no run is substituted.
    SetDrawingLanguage(LanguageUndefined);
    const QFont chinese = SubstituteFont(font, LanguageChineseSimplified, 96);
    EXPECT_EQ(chinese.family(), QStringLiteral("SimSun"));
    const QSize mixed = TextExtentScript(font, 96, latin + ideographs);
    // The widths of the runs are added first and rounded up once; rounding each run would make the
    // total too wide. The small amount taken off keeps a sum such as 40.0000001 from becoming 41.
    EXPECT_EQ(mixed.width(),
              int(std::ceil(advance(font, latin) + advance(chinese, ideographs) - 1e-6)));
    // The tallest font among the runs sets the height of the line.
    EXPECT_EQ(mixed.height(),
              int(std::ceil(
                  std::max(QFontMetricsF(font).height(), QFontMetricsF(chinese).height()) - 1e-6)));

    // Hiragana in the text choose the Japanese face for the ideographs as well.
    const QFont japanese = SubstituteFont(font, LanguageJapanese, 96);
    // The language is found once for the whole text and not for each run, so adding hiragana
    // changes the width of the ideographs before it too.
    EXPECT_EQ(
        TextExtentScript(font, 96, latin + ideographs + hiragana).width(),
        int(std::ceil(advance(font, latin) + advance(japanese, ideographs + hiragana) - 1e-6)));

    // Any other drawing language measures with the font as it is.
    SetDrawingLanguage(LanguageGerman);
    EXPECT_EQ(TextExtentScript(font, 96, latin + ideographs).width(),
              int(std::ceil(advance(font, latin + ideographs) - 1e-6)));
    // A count limits the text.
    EXPECT_EQ(TextExtentScript(font, 96, latin + ideographs, 5).width(),
              int(std::ceil(advance(font, QStringLiteral("Hello")) - 1e-6)));
}

TEST_F(ScriptTextTest, WordBreakKeepsIdeographsApartAndPunctuationWithTheTextBefore)
{
    SetDrawingLanguage(LanguageUndefined);
    const QFont font = testFont();
    // The widths below are measured with the same fonts as the layout, so the rows hold whichever
    // fonts the system really supplies.
    const QFont sub = SubstituteFont(font, LanguageChineseSimplified, 96);
    const double ideograph = advance(sub, QStringLiteral("\u4E2D"));
    const double wordWidth = advance(font, QStringLiteral("word"));

    struct Row
    {
        QString text;
        double width;
        QStringList lines;
    };
    // Widths are chosen between two possible breaks, so a small difference in measuring does not
    // move them. In the first row 3.5 ideographs leave room for a third one alone, but it may not
    // be parted from its full stop; the pair would need four, so both go to the next line. In the
    // hyphen row the sign stays at the end of the first line.
    const Row rows[] = {
        // Each ideograph is a word of its own; the full stop stays with the one before it.
        {QStringLiteral("\u4E2D\u6587\u4E2D\u3002\u6587"),
         ideograph * 3.5,
         {QStringLiteral("\u4E2D\u6587"), QStringLiteral("\u4E2D\u3002\u6587")}},
        // Latin words break at blanks and after "-".
        {QStringLiteral("word word"),
         wordWidth * 1.5,
         {QStringLiteral("word"), QStringLiteral("word")}},
        {QStringLiteral("word-word"),
         wordWidth * 1.5,
         {QStringLiteral("word-"), QStringLiteral("word")}},
        // Mixed text: the ideographs may start a new line right after the Latin word.
        {QStringLiteral("word\u4E2D\u6587"),
         wordWidth + ideograph * 1.5,
         {QStringLiteral("word\u4E2D"), QStringLiteral("\u6587")}},
        // Line ends always end a line; CR LF is one line end.
        {QStringLiteral("a\r\nb\nc"),
         1000,
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        // A first word that does not fit takes the rest of its line.
        {QStringLiteral("wordwordword ab\nc"),
         wordWidth,
         {QStringLiteral("wordwordword ab"), QStringLiteral("c")}},
    };
    // The width is cut to whole pixels, which the halves in the rows can bear.
    for (const Row &row : rows)
        EXPECT_EQ(LayoutTextScript(font, nullptr, row.text, dtWordBreak, int(row.width)), row.lines)
            << row.text.toStdString();
}

TEST_F(ScriptTextTest, EndEllipsisKeepsTheLongestPrefixThatFits)
{
    SetDrawingLanguage(LanguageUndefined);
    const QFont font = testFont();
    const QString text = QStringLiteral("Vocabulary trainer");
    // This is just enough for five letters and the dots. Rounding up adds less than one pixel, too
    // little for the next letter, so a longer prefix cannot fit, and a shorter one would show that
    // room was wasted.
    const int width = int(std::ceil(advance(font, QStringLiteral("Vocab..."))));
    const QStringList lines =
        LayoutTextScript(font, nullptr, text, dtSingleLine | dtEndEllipsis, width);
    EXPECT_EQ(lines, QStringList{QStringLiteral("Vocab...")});
    // With room for the full text no dots may appear.
    EXPECT_EQ(LayoutTextScript(font, nullptr, text, dtSingleLine | dtEndEllipsis, 1000),
              QStringList{text});
}

TEST_F(ScriptTextTest, DrawTextScriptCalculatesAndStopsAtTheBottom)
{
    SetDrawingLanguage(LanguageUndefined);
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(testFont());
    // Measured for the image, the device that is painted on, and rounded like the heights the
    // functions return.
    const int lineHeight = int(std::ceil(QFontMetricsF(painter.font(), &image).height() - 1e-6));
    const QString text = QStringLiteral("one\ntwo\nthree");

    // The rectangle starts without a size. Calculating keeps its left and top edge and sets the
    // other two from the text.
    QRect calc(10, 20, 0, 0);
    // The count -1 takes the whole text, here three lines.
    EXPECT_EQ(DrawTextScript(painter, text, -1, dtCalcRect, calc), 3 * lineHeight);
    EXPECT_EQ(calc.left(), 10);
    // The widest line decides, which is "three".
    EXPECT_EQ(calc.width(),
              int(std::ceil(advance(painter.font(), QStringLiteral("three")) - 1e-6)));
    // QRect's bottom is the last row inside the rectangle, one less than top plus height, hence
    // the 1 added.
    EXPECT_EQ(calc.bottom() + 1, 20 + 3 * lineHeight);
    // The point lies within the calculated rectangle, near the start of the first line.
    EXPECT_EQ(image.pixel(12, 25), qRgb(255, 255, 255)); // nothing drawn

    // Two lines fit: the third would start at the bottom.
    QRect box(0, 0, 200, 2 * lineHeight);
    // The result counts only the lines that were drawn, so it is 2 * lineHeight and not 3.
    EXPECT_EQ(DrawTextScript(painter, text, -1, dtLeft, box), 2 * lineHeight);
    painter.end();
    bool inked = false;
    // The search covers the start of the first line and ends at the first pixel that is not white.
    // It does not ask for black, since smoothed edges of letters may be grey.
    for (int y = 0; y < lineHeight && !inked; ++y)
        for (int x = 0; x < 40 && !inked; ++x)
            inked = image.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_TRUE(inked);
}

TEST_F(ScriptTextTest, TextOutAlignsCentreAndRightByTheMeasuredWidth)
{
    SetDrawingLanguage(LanguageUndefined);
    // Draws the text with one alignment at x and gives the first and last column that hold ink, so
    // the tests see where the text really landed.
    auto inkSpan = [](unsigned options, int x) {
        QImage image(300, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(testFont());
        // The text has a run in the current font and one in the substitute. Right and centred text
        // land correctly only if the width of both is counted.
        TextOutScript(painter, x, 5, options, nullptr, QStringLiteral("MMMM\u4E2D"));
        painter.end();
        // Both start just outside the image, so the first inked pixel found replaces them.
        int left = 300, right = -1;
        for (int y = 0; y < 40; ++y)
            for (int px = 0; px < 300; ++px)
                if (image.pixel(px, y) != qRgb(255, 255, 255)) {
                    left = std::min(left, px);
                    right = std::max(right, px);
                }
        return std::pair{left, right};
    };
    const auto left = inkSpan(taLeft, 150);
    const auto right = inkSpan(taRight, 150);
    const auto centre = inkSpan(taCenter, 150);
    // The three alignments share the position 150: left text begins there, right text ends there
    // and centred text lies around it.
    ASSERT_GE(left.first, 150);
    EXPECT_LE(right.second, 150);
    // The sum of both edges is twice the middle, so no halves arise: ink from 120 to 178 gives 298
    // against 300. The 6 allows the middle to be off by 3 pixels, as the blank margins of the
    // outer characters are not ink.
    EXPECT_NEAR(centre.first + centre.second, 2 * 150, 6);
}

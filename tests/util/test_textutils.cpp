// SPDX-License-Identifier: MIT
#include "util/crc.h"
#include "util/errors.h"
#include "util/qtprinters.h"
#include "util/stream.h"
#include "util/textutils.h"

#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Languages, NamesAndLookupByName)
{
    // Codes without a name, here 29, 127 and the negative one, give an empty text instead of an
    // error.
    const QList<QPair<int, const char *>> names = {{0, "None"},
                                                   {3, "British English"},
                                                   {15, "Spanish (polite)"},
                                                   {22, "Chinese (simplified)"},
                                                   {28, "Finnish"},
                                                   {29, ""},
                                                   {127, ""},
                                                   {-1, ""}};
    for (const auto &[code, name] : names)
        EXPECT_EQ(LanguageName(code), QString::fromLatin1(name)) << code;

    const QList<QPair<const char *, int>> lookups = {
        {"english", 2}, {"ENGLISH", 2}, {"BRITISH ENGLISH", 3}, {"chinese (traditional)", 21},
        {"None", 0},    {"Czech", 27}};
    // For a known name the flag makes no difference, and case is ignored.
    for (const auto &[name, code] : lookups) {
        EXPECT_EQ(LanguageFromName(QString::fromLatin1(name), false), code) << name;
        EXPECT_EQ(LanguageFromName(QString::fromLatin1(name), true), code) << name;
    }
    // The flag only picks the answer for an unknown name: 0, the same code as "None", or 127,
    // which lets a caller tell the two apart.
    EXPECT_EQ(LanguageFromName(QStringLiteral("Klingon"), false), 0);
    EXPECT_EQ(LanguageFromName(QStringLiteral("Klingon"), true), 127);
    EXPECT_EQ(LanguageFromName(QString(), true), 127);
}

TEST(Languages, FirstLanguageOfAList)
{
    // Only the part before the first comma counts, with blanks around it removed. An empty list
    // gives 127, but a first entry that is not a number throws instead of falling back.
    EXPECT_EQ(FirstLanguage(QStringLiteral("8,2")), 8);
    EXPECT_EQ(FirstLanguage(QStringLiteral(" 22 , 1")), 22);
    EXPECT_EQ(FirstLanguage(QString()), 127);
    EXPECT_THROW(FirstLanguage(QStringLiteral("x,1")), EConvertError);
}

TEST(FormatDuration, MinutesBelowAnHourHoursFromThenOn)
{
    // Negative durations count as zero. Hours are not padded and do not wrap into days: 90061 is
    // 25 * 3600 + 61, hence "25:01:01". Minutes are padded only once hours are shown.
    const QList<QPair<qint64, const char *>> rows = {
        {-5, "0:00"},    {0, "0:00"},       {59, "0:59"},       {61, "1:01"},
        {3599, "59:59"}, {3600, "1:00:00"}, {90061, "25:01:01"}};
    for (const auto &[seconds, text] : rows)
        EXPECT_EQ(FormatDuration(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(HexDump, SingleAndMultiLine)
{
    const unsigned char abc[] = {0x41, 0x42, 0x0A};
    // The arguments after the data are its length, the most bytes to show, whether to use several
    // lines, and the bytes per line.
    EXPECT_EQ(HexDump(abc, 3, 32, false, 32), QStringLiteral("41 42 0A  A B .  (3 bytes)"));

    const unsigned char edges[] = {0x20, 0x21, 0x7F, 0x80, 0xFF};
    // Characters from 0x21 to 0x7F appear as themselves; the blank at 0x20 and bytes from 0x80 up
    // become dots.
    EXPECT_EQ(HexDump(edges, 5, 32, false, 32),
              QStringLiteral("20 21 7F 80 FF  . ! \x7F . .  (5 bytes)"));

    const char *text = "ABCDEFG";
    // Five of seven bytes are shown, two to a line, so the third line holds only 45. The closing
    // count is the full length, 7, not the number shown.
    EXPECT_EQ(HexDump(text, 7, 5, true, 2),
              QStringLiteral("41 42  A B \n43 44  C D \n45  E \n(7 bytes)"));
    // Without several lines the dump ends after the first one, so two bytes appear although the
    // limit allows five.
    EXPECT_EQ(HexDump(text, 7, 5, false, 2), QStringLiteral("41 42  A B  (7 bytes)"));
    EXPECT_EQ(HexDump(text, 0, 32, false, 32), QStringLiteral(" (0 bytes)"));
    // A limit of 0 shows no bytes but still reports the full length.
    EXPECT_EQ(HexDump(text, 3, 0, true, 32), QStringLiteral("\n(3 bytes)"));
}

TEST(IsPercentageText, IntegersAndNonNegativePercentages)
{
    // A bare integer may be negative, a percentage may not; "-0%" passes because its value is
    // zero. 2147483647 is the largest 32-bit signed integer.
    for (const char *good : {"50%", "0%", "-0%", "+7%", "-5", "12", "2147483647"})
        EXPECT_TRUE(IsPercentageText(QString::fromLatin1(good))) << good;
    // "2147483648" overflows by one. Blanks are not trimmed, neither in front nor before the
    // percent sign.
    for (const char *bad : {"-5%", "%5", "%", "", "5 %", "5%%", "x", "1.5", "2147483648", " 5"})
        EXPECT_FALSE(IsPercentageText(QString::fromLatin1(bad))) << bad;
}

TEST(CompareTextOrdered, LocaleOrderAndNeverEqualForDistinctTexts)
{
    // By character code "B" (0x42) would come before "a" (0x61), so this order can only come from
    // the locale's rules.
    EXPECT_LT(CompareTextOrdered(QStringLiteral("a"), QStringLiteral("B")), 0);
    EXPECT_GT(CompareTextOrdered(QStringLiteral("B"), QStringLiteral("a")), 0);
    EXPECT_EQ(CompareTextOrdered(QStringLiteral("same"), QStringLiteral("same")), 0);
    // Both spell the same accented letter, as one character and as a letter with a combining
    // accent. Collation may call them equal, so a tie-break is needed to keep distinct texts apart
    // in sorted data.
    const QString composed = QStringLiteral("\u00E9");
    const QString decomposed = QStringLiteral("e\u0301");
    const int c = CompareTextOrdered(composed, decomposed);
    EXPECT_NE(c, 0);
    // Swapping the arguments must flip the sign, or a sort using this comparison would have no
    // consistent order.
    EXPECT_EQ(CompareTextOrdered(decomposed, composed), -c);
    EXPECT_NE(CompareTextOrdered(QStringLiteral("a"), QStringLiteral("A")), 0);
}

TEST(SmallTextHelpers, PluralTrueAndUserName)
{
    // The flag chooses the "y"/"ies" endings over none/"s". Only a count of 1 is singular, so 0
    // takes the plural.
    EXPECT_EQ(PluralSuffix(1, true), QStringLiteral("y"));
    EXPECT_EQ(PluralSuffix(2, true), QStringLiteral("ies"));
    EXPECT_EQ(PluralSuffix(0, true), QStringLiteral("ies"));
    EXPECT_EQ(PluralSuffix(1, false), QString());
    EXPECT_EQ(PluralSuffix(5, false), QStringLiteral("s"));
    for (const char *yes : {"TRUE", "true", "True"})
        EXPECT_TRUE(TextIsTrue(QString::fromLatin1(yes)));
    // The whole text must match apart from case; neither blanks nor extra letters are tolerated.
    for (const char *no : {"", "yes", "1", " true", "truee"})
        EXPECT_FALSE(TextIsTrue(QString::fromLatin1(no)));
    EXPECT_FALSE(UserDisplayName().isEmpty());
    EXPECT_LE(UserDisplayName().size(), 50);
    // Equal addresses show that a reference to one lasting object is returned, not a fresh string
    // per call.
    EXPECT_EQ(&UserDisplayName(), &UserDisplayName());
}

TEST(CommaText, SplitFollowsStringListRules)
{
    // A blank separates like a comma, but blanks beside a comma add no piece. Commas do create
    // empty pieces, also at either end: "1," gives "1" and an empty text. A doubled quote inside
    // quotes stands for one quote, and an unclosed quote runs to the end of the text.
    const QList<QPair<const char *, QStringList>> rows = {
        {"a,b c", {"a", "b", "c"}},
        {"\"x y\",z", {"x y", "z"}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"1,", {"1", ""}},
        {",1", {"", "1"}},
        {"1,,2", {"1", "", "2"}},
        {" 1 , 2 ", {"1", "2"}},
        {"   ", {}},
        {"", {}},
        {"\"open", {"open"}},
    };
    for (const auto &[text, pieces] : rows)
        EXPECT_EQ(SplitCommaText(QString::fromLatin1(text)), pieces) << text;
    // These pieces hold the characters that have a meaning in the format, plus an empty one, so
    // the round trip works only if joining quotes them properly.
    const QStringList mixed = {"plain", "with blank", "quote\"d", "", "comma,here"};
    EXPECT_EQ(SplitCommaText(JoinCommaText(mixed)), mixed);
}

// A NUL once stopped the word scan without moving on, appending empty pieces until memory ran
// out; every odd character must be passed over.
TEST(CommaText, SplitPassesOverNulAndOtherOddCharacters)
{
    using namespace Qt::StringLiterals;
    // NUL and control characters separate words as a blank does, but are kept inside quotes. An
    // empty last piece appears only if the comma is the very last character: "1," has one, "1,\0"
    // has not. 0x7F, 0xFF, the no-break space and a lone surrogate belong to words. The _s
    // literals keep embedded NULs, which a plain C string would cut off.
    const QList<QPair<QString, QStringList>> rows = {
        {u"a\0b"_s, {u"a"_s, u"b"_s}},
        {u"\0"_s, {}},
        {u"\0\0,\0"_s, {u""_s}},
        {u"1,\0,2"_s, {u"1"_s, u""_s, u"2"_s}},
        {u"1,\0"_s, {u"1"_s}},
        {u"\"a\0b\",c"_s, {u"a\0b"_s, u"c"_s}},
        {u"\x7f,\xff\x01\x1f\u00a0"_s, {u"\x7f"_s, u"\xff"_s, u"\u00a0"_s}},
        {QString(QChar(0xD800)) + u",x"_s, {QString(QChar(0xD800)), u"x"_s}},
    };
    for (const auto &[text, pieces] : rows)
        EXPECT_EQ(SplitCommaText(text), pieces) << text.toStdString();
    QString noise;
    // 7919 shares no factor with 0x30, so every 48 steps run through all codes from 0 to 0x2F,
    // among them NUL, blank, quote and comma.
    for (int i = 0; i < 4096; ++i)
        noise += QChar(char16_t((i * 7919) % 0x30));
    // Each character can end at most one piece, and one more may follow the last.
    EXPECT_LE(SplitCommaText(noise).size(), noise.size() + 1);
}

TEST(TextReferences, ExpandNestedReferencesOnce)
{
    // Text 3 refers to itself, and 4 and 5 refer to each other, so following references without a
    // check would never end.
    const QHash<quint32, QString> texts = {
        {1, QStringLiteral("one")},          {2, QStringLiteral("two [#1]")},
        {3, QStringLiteral("self [#3]")},    {4, QStringLiteral("to five [#5]")},
        {5, QStringLiteral("to four [#4]")}, {6, QStringLiteral("[#1][#1] [#3]")},
    };
    const auto lookup = [&](quint32 id) { return texts.value(id, QStringLiteral("?")); };
    // A reference stays as written when it stands inside its own expansion: "[#4]" opens 5, which
    // opens 4 again, and that inner "[#4]" is left. Mere repetition is fine, as text 6 expands
    // "[#1]" twice. A blank before the "#" or a missing bracket makes it ordinary text.
    const QList<QPair<const char *, const char *>> rows = {
        {"[x] [ #1] [#2]", "[x] [ #1] two one"},
        {"[#3]", "self [#3]"},
        {"[#4]", "to five to four [#4]"},
        {"[#6]!", "oneone self [#3]!"},
        {"[#1", "[#1"},
        {"[#1]\x01[#2]", "one\x01two one"},
    };
    for (const auto &[text, expanded] : rows)
        EXPECT_EQ(ExpandTextReferences(QString::fromLatin1(text), lookup),
                  QString::fromLatin1(expanded))
            << text;
    // With both brackets and the "#" in place, a number is required, and anything else throws.
    EXPECT_THROW(ExpandTextReferences(QStringLiteral("[#abc]"), lookup), EConvertError);
}

// Each text refers to the next one twice: without a bound the result doubles per level.
TEST(TextReferences, ExpansionIsBounded)
{
    // Identifiers 1 to 39 each double the count, so a full expansion would hold 2 to the power of
    // 39 letters.
    const auto lookup = [](quint32 id) {
        return id >= 40 ? QStringLiteral("x") : QStringLiteral("[#%1][#%1]").arg(id + 1);
    };
    const QString result = ExpandTextReferences(QStringLiteral("[#1]"), lookup);
    // A looked-up text has at most 10 characters, such as "[#40][#40]", so 20 for each allowed
    // expansion leaves room to spare.
    EXPECT_LE(result.size(), 20 * (MaxReferenceExpansions + 1));
    // The innermost texts are reached before the bound is, so expansion goes depth first and the
    // start of the result is fully resolved.
    EXPECT_TRUE(result.startsWith(QStringLiteral("xxxx")));
}

TEST(DrawingLanguage, UndefinedAtStartAndSettable)
{
    // The setting is shared by the whole process, so this holds only while no earlier test leaves
    // another language set.
    EXPECT_EQ(DrawingLanguage(), 127);
    SetDrawingLanguage(LanguageJapanese);
    EXPECT_EQ(DrawingLanguage(), 8);
    // Put back so that tests run afterwards, or a repeat of this one, find the starting state.
    SetDrawingLanguage(LanguageUndefined);
}

TEST(Crc, RegisterWithoutInversions)
{
    const QByteArray check("123456789");
    // The standard CRC-32 is the inverted register started at all ones.
    EXPECT_EQ(~CrcUpdate(0xFFFFFFFFu, check.constData(), check.size()), 0xCBF43926u);
    // The raw register is the bitwise complement of the standard value; inverting is left to the
    // caller, which lets one call continue from the result of another.
    EXPECT_EQ(CrcUpdate(0xFFFFFFFFu, check.constData(), check.size()), 0x340BC6D9u);
    EXPECT_EQ(CrcTable()[1], 0x77073096u);
    // Zero bytes leave the register unchanged.
    EXPECT_EQ(CrcUpdate(0x1234u, check.constData(), 0), 0x1234u);
}

TEST(Crc, StreamCrcFromPositionToEndRestoresPosition)
{
    TMemoryStream empty;
    EXPECT_EQ(StreamCrc(empty, 0xABCDu), 0xABCDu);

    // The odd length is no multiple of a usual buffer size, so reading in blocks has to cope with
    // a short last one. Mixing in i >> 7 keeps the bytes from repeating every 256 positions, which
    // could hide a block read twice or out of order.
    QByteArray data(100003, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 131) ^ (i >> 7));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("player.bin"));
    {
        // The inner scope closes the writing stream before the file is opened for reading.
        TFileStream out(path, TFileStream::fmCreate);
        out.WriteBuffer(data.constData(), data.size());
    }
    TFileStream in(path, TFileStream::fmOpenRead);
    // Only the 99996 bytes from position 7 on count, and the position must be 7 again afterwards,
    // not the end of the file.
    in.SetPosition(7);
    EXPECT_EQ(StreamCrc(in, 0), CrcUpdate(0, data.constData() + 7, data.size() - 7));
    EXPECT_EQ(in.Position(), 7);
    in.SetPosition(0);
    EXPECT_EQ(StreamCrc(in, 0xFFFFFFFFu), CrcUpdate(0xFFFFFFFFu, data.constData(), data.size()));
}

TEST(ShortenQuotedInput, CutsEachLongPieceAndKeepsTheRest)
{
    const QString longName = QString(400, QLatin1Char('n'));
    // A long piece keeps 300 UTF-16 units, while the size stated after the ellipsis is that of the
    // whole piece in UTF-8 bytes.
    const QString cut = QString(300, QLatin1Char('n')) + QStringLiteral("\u2026 (400 bytes)");
    // An emoji is two UTF-16 units and four UTF-8 bytes; it is never split.
    const QString emojis =
        QString(200, QChar(0xD83D)).replace(QChar(0xD83D), QStringLiteral("\U0001F600"));
    struct Row
    {
        QString text;
        QString expected;
    };
    for (const Row &row : {
             // Exactly 300 units are left alone. The 200 emojis make 400 units and 800 bytes, and
             // a cut at 300 falls between two of them. With an "a" in front the same cut would
             // split a pair, so only 299 units stay: the letter and 298 units of emojis. Quotes,
             // parentheses and line breaks around a long piece survive, and two long pieces in one
             // message are cut separately.
             Row{QStringLiteral("short \"text\""), QStringLiteral("short \"text\"")},
             Row{QString(300, QLatin1Char('x')), QString(300, QLatin1Char('x'))},
             Row{QStringLiteral("Cannot open file \"%1\". No such file").arg(longName),
                 QStringLiteral("Cannot open file \"%1\". No such file").arg(cut)},
             Row{QStringLiteral("failed (%1)\n%1").arg(longName),
                 QStringLiteral("failed (%1)\n%1").arg(cut)},
             Row{emojis, emojis.left(300) + QStringLiteral("\u2026 (800 bytes)")},
             Row{QLatin1Char('a') + emojis,
                 QLatin1Char('a') + emojis.left(298) + QStringLiteral("\u2026 (801 bytes)")},
         }) {
        SCOPED_TRACE(row.text.left(40).toStdString());
        EXPECT_EQ(ShortenQuotedInput(row.text), row.expected);
    }
}

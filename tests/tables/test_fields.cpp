// SPDX-License-Identifier: MIT
// Conversions of every field class, read back from tables written by TTableWriter.
#include "tablefixture.h"
#include "util/cp1252.h"

#include "tables/tabletext.h"

#include <QLocale>
#include <cmath>

namespace {

// Each value stands for one getter of TAField, so a test can hold a field name, an operation and
// the expected text in one table row. Apply turns the value into the call. A failing case in the
// first test prints the operation as its number, from 0 for Boolean to 6 for WideString.
enum class Op { Boolean, DateTime, Float, Integer, String, BlobStream, WideString };

// The result of one get operation as text, or "!" and the message of the error it raises.
QString Apply(TAField &field, Op op)
{
    // The whole switch stands inside the try, so a refused conversion becomes a text that is
    // compared like a value. Errors of other types than Exception are not caught and fail the
    // test.
    try {
        switch (op) {
        case Op::Boolean:
            return field.GetAsBoolean() ? "true" : "false";
        case Op::DateTime:
            // Twelve significant digits show a day number with its fraction of a day, such as
            // 36526.75, without rounding and without an exponent.
            return QString::number(field.GetAsDateTime(), 'g', 12);
        case Op::Float:
            return QString::number(field.GetAsFloat(), 'g', 12);
        case Op::Integer:
            return QString::number(field.GetAsInteger());
        case Op::String:
            // Bytes are given as hex, so the test sees the stored encoding and not a decoded text:
            // "ja" becomes "6a 61".
            return QString::fromLatin1(field.GetAsString().toHex(' '));
        case Op::BlobStream:
            return QString::fromLatin1(field.GetBlobStream().ReadAll().toHex(' '));
        case Op::WideString:
            return field.GetAsWideString();
        }
    } catch (const Exception &e) {
        // The leading "!" keeps an error apart from a value. No expected value in the tables here
        // starts with that sign, and new ones should not either.
        return "!" + e.message();
    }
    // Every enumerator returns above; this line only gives a result for a value outside the
    // enumeration.
    return {};
}

QString Hex(const QByteArray &bytes)
{
    // This must stay the same form as in the String and BlobStream branches of Apply, blank
    // between the bytes included, or the expected texts no longer match.
    return QString::fromLatin1(bytes.toHex(' '));
}

class FieldsTest : public ::testing::Test
{
protected:
    // Numbers and dates are converted with the default locale, so the C locale is fixed here;
    // otherwise "2.5" would depend on the machine's settings.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    // This also undoes a locale set inside a test body, since TearDown runs after a failed
    // assertion too.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    TableFolder folder;
};

TEST_F(FieldsTest, EveryTypeConvertsAsItsClassAllows)
{
    // One column for each field type under test, with names short enough to recognise in the error
    // messages, which quote the column name.
    TTableWriter w({{"S", ftString, 31},
                    {"SI", ftSmallint},
                    {"I", ftInteger},
                    {"W", ftWord},
                    {"B", ftBoolean},
                    {"F", ftFloat},
                    {"CUR", ftCurrency, 8},
                    {"BCD", ftBCD, 10},
                    {"D", ftDate},
                    {"T", ftTime},
                    {"DT", ftDateTime},
                    {"BY", ftBytes},
                    {"VB", ftVarBytes},
                    {"BL", ftBlob},
                    {"M", ftMemo},
                    {"G", ftGraphic},
                    {"U", ftUnknown, 3}},
                   0);
    // Dates are day numbers counted from 30 Dec 1899: 36526 is 1 Jan 2000, 0.75 adds 18 hours, and
    // 0.5 alone is noon on the day zero. The bytes for BY carry an explicit length because they
    // begin with a zero byte, which would otherwise end the literal at once. The monostate leaves
    // VB empty, so its stream is read as no bytes.
    w.AddRecord({QStringLiteral("ja"), qint64(-5), qint64(123456), qint64(65535), true, 2.5,
                 QByteArray(8, '\1'), QByteArray(10, '\2'), 36526.0, 0.5, 36526.75,
                 QByteArray("\x00\x01", 2), std::monostate(), QByteArray("blob"),
                 QStringLiteral("memo \u20ac"), QByteArray("gfx"), QByteArray("abc")});
    folder.write(w, "ALL.ADB");
    // The table is asked for in lower case and without the extension, though the file was written
    // as ALL.ADB.
    auto t = folder.open("all");
    ASSERT_TRUE(t->Active());

    // Expected texts are in the form Apply gives. F holds 2.5 and reads as integer "2", since the
    // half goes to the even neighbour. M ends in a euro sign, which is the single byte 80 as
    // String but the character itself as WideString. A refused WideString is reported as a
    // conversion to String, as the VB row shows.
    struct Case
    {
        const char *field;
        Op op;
        QString expected;
    } cases[] = {
        {"S", Op::String, Hex("ja")},
        {"S", Op::Boolean, "true"},
        {"S", Op::Integer, "!'ja' is not a valid integer value"},
        {"S", Op::Float, "!'ja' is not a valid floating point value"},
        {"S", Op::DateTime, "!'ja' is not a valid date and time"},
        {"S", Op::BlobStream, "!TAField: Cannot convert S to BlobStream!"},
        {"SI", Op::Integer, "-5"},
        {"SI", Op::Float, "-5"},
        {"SI", Op::String, Hex("-5")},
        {"SI", Op::Boolean, "!TAField: Cannot convert SI to Boolean!"},
        {"I", Op::Integer, "123456"},
        {"I", Op::WideString, "123456"},
        {"I", Op::DateTime, "!TAField: Cannot convert I to DateTime!"},
        {"W", Op::Integer, "65535"},
        {"B", Op::Boolean, "true"},
        {"B", Op::String, Hex("TRUE")},
        {"B", Op::Integer, "!TAField: Cannot convert B to Integer!"},
        {"B", Op::Float, "!TAField: Cannot convert B to Float!"},
        {"F", Op::Float, "2.5"},
        {"F", Op::Integer, "2"},
        {"F", Op::String, Hex("2.5")},
        {"F", Op::Boolean, "!TAField: Cannot convert F to Boolean!"},
        {"CUR", Op::Float, "!TAField: Cannot convert CUR to Float!"},
        {"CUR", Op::String, "!TAField: Cannot convert CUR to String!"},
        {"BCD", Op::Integer, "!TAField: Cannot convert BCD to Integer!"},
        {"D", Op::DateTime, "36526"},
        {"D", Op::Float, "36526"},
        {"D", Op::String, Hex("1 Jan 2000")},
        {"D", Op::Integer, "!TAField: Cannot convert D to Integer!"},
        {"T", Op::DateTime, "0.5"},
        {"T", Op::WideString, "30 Dec 1899 12:00:00"},
        {"DT", Op::DateTime, "36526.75"},
        {"DT", Op::WideString, "1 Jan 2000 18:00:00"},
        {"BY", Op::BlobStream, "00 01"},
        {"BY", Op::String, "!TAField: Cannot convert BY to String!"},
        {"VB", Op::BlobStream, ""},
        {"VB", Op::WideString, "!TAField: Cannot convert VB to String!"},
        {"BL", Op::String, Hex("blob")},
        {"BL", Op::BlobStream, Hex("blob")},
        {"BL", Op::Integer, "!TAField: Cannot convert BL to Integer!"},
        {"M", Op::WideString, QStringLiteral("memo \u20ac")},
        {"M", Op::String, Hex("memo \x80")},
        {"G", Op::String, Hex("gfx")},
        {"U", Op::String, "!TAField: Cannot convert U to String!"},
        {"U", Op::BlobStream, "!TAField: Cannot convert U to BlobStream!"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Apply(t->FieldByName(c.field), c.op), c.expected)
            << c.field << " op " << int(c.op);

    // GetData is given no length, so the buffer must have at least the 3 bytes declared for U. No
    // terminating zero is expected either, hence the explicit length in the comparison.
    char raw[3];
    t->FieldByName("U").GetData(raw);
    EXPECT_EQ(QByteArray(raw, 3), "abc");
}

TEST_F(FieldsTest, StringFieldReadsBooleansNumbersAndDatesFromText)
{
    TTableWriter w({{"S", ftString, 31}}, 0);
    // This list and the expected rows below are matched by position. A text added here needs its
    // row at the same place there, and the records must be read in the order they were added.
    const char *texts[] = {"",
                           "ja",
                           "True",
                           "yes",
                           "Y",
                           "Nein",
                           "0",
                           "1",
                           "42",
                           "$1F",
                           "2.5",
                           "3 Feb 2001",
                           "3 Feb 2001 06:00:00"};
    for (const char *text : texts)
        w.AddRecord({QByteArray(text)});
    folder.write(w, "S.ADB");
    auto t = folder.open("S");
    // Each getter judges the text by itself. "$1F" is hexadecimal for the integer getter, 1 * 16 +
    // 15 = 31, but no floating point number. "1" and "42" are numbers and yet false as Boolean. 3
    // Feb 2001 is 36526 + 366 days of the year 2000 + 31 + 2 = 36925, and six o'clock adds 0.25.
    struct Row
    {
        const char *boolean, *integer, *floating, *dateTime;
    } expected[] = {
        {"false", "!'' is not a valid integer value", "!'' is not a valid floating point value",
         "!'' is not a valid date and time"},
        {"true", "!'ja' is not a valid integer value", "!'ja' is not a valid floating point value",
         "!'ja' is not a valid date and time"},
        {"true", "!'True' is not a valid integer value",
         "!'True' is not a valid floating point value", "!'True' is not a valid date and time"},
        {"true", "!'yes' is not a valid integer value",
         "!'yes' is not a valid floating point value", "!'yes' is not a valid date and time"},
        {"true", "!'Y' is not a valid integer value", "!'Y' is not a valid floating point value",
         "!'Y' is not a valid date and time"},
        {"false", "!'Nein' is not a valid integer value",
         "!'Nein' is not a valid floating point value", "!'Nein' is not a valid date and time"},
        {"false", "0", "0", "!'0' is not a valid date and time"},
        {"false", "1", "1", "!'1' is not a valid date and time"},
        {"false", "42", "42", "!'42' is not a valid date and time"},
        {"false", "31", "!'$1F' is not a valid floating point value",
         "!'$1F' is not a valid date and time"},
        {"false", "!'2.5' is not a valid integer value", "2.5",
         "!'2.5' is not a valid date and time"},
        {"false", "!'3 Feb 2001' is not a valid integer value",
         "!'3 Feb 2001' is not a valid floating point value", "36925"},
        {"false", "!'3 Feb 2001 06:00:00' is not a valid integer value",
         "!'3 Feb 2001 06:00:00' is not a valid floating point value", "36925.25"},
    };
    int row = 0;
    for (t->First(); !t->Eof(); t->Next(), ++row) {
        TAField &s = t->FieldByName("S");
        // The four checks below look alike for each record, so the trace names the text that
        // failed.
        SCOPED_TRACE(texts[row]);
        EXPECT_EQ(Apply(s, Op::Boolean), expected[row].boolean);
        EXPECT_EQ(Apply(s, Op::Integer), expected[row].integer);
        EXPECT_EQ(Apply(s, Op::Float), expected[row].floating);
        EXPECT_EQ(Apply(s, Op::DateTime), expected[row].dateTime);
    }
    // Without this count, a table that ended early would pass with its last rows unchecked.
    EXPECT_EQ(row, int(std::size(texts)));
}

TEST_F(FieldsTest, StringFieldUsesTheUsersDecimalSeparator)
{
    // This replaces the C locale from SetUp, so that the comma in "2,5" is the decimal separator.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TTableWriter w({{"S", ftString, 8}}, 0);
    w.AddRecord({QByteArray("2,5")});
    folder.write(w, "S.ADB");
    auto t = folder.open("S");
    EXPECT_EQ(t->FieldByName("S").GetAsFloat(), 2.5);
}

TEST_F(FieldsTest, FloatRoundsHalvesToEvenAndRejectsValuesBeyondInteger)
{
    TTableWriter w({{"F", ftFloat}}, 0);
    // The first three values lie exactly between two integers and go to the even one: 2.5 to 2,
    // 3.5 to 4, -2.5 to -2. 2.6 is rounded to the nearest, 3. 1e10 is above 2147483647 and NaN is
    // no number at all, so both end in the range error.
    for (double v : {2.5, 3.5, -2.5, 2.6, 1e10, std::nan("")})
        w.AddRecord({v});
    folder.write(w, "F.ADB");
    auto t = folder.open("F");
    QStringList got;
    for (t->First(); !t->Eof(); t->Next())
        got << Apply(t->FieldByName("F"), Op::Integer);
    EXPECT_EQ(got, QStringList({"2", "4", "-2", "3", "!Range check error", "!Range check error"}));
}

TEST_F(FieldsTest, WideStringDecodesUtf8BehindTheMarkElseWindows1252)
{
    // Five Cyrillic letters make ten bytes in UTF-8. With the mark EF BB BF in front they are read
    // as five characters, without it as ten, one for each byte.
    const QByteArray utf8 = QStringLiteral("\u0441\u043b\u043e\u0432\u043e").toUtf8();
    TTableWriter w({{"S", ftString, 64}, {"M", ftMemo}}, 0);
    w.AddRecord({QByteArray("\xEF\xBB\xBF") + utf8, QByteArray("\xEF\xBB\xBF") + utf8});
    w.AddRecord({utf8, utf8});
    // The byte 81 has no character in Windows-1252 and is expected as U+0081, not as an error or a
    // replacement sign.
    w.AddRecord({QByteArray("\x80\x9F\xE9\x81"), QByteArray()});
    w.AddRecord({QByteArray("\xE9t\xE9 \xA0\xFF"), QByteArray("plain")});
    folder.write(w, "W.ADB");
    auto t = folder.open("W");
    QString cp1252Form;
    // The cast to uchar matters where char is signed: the bytes from 0x80 up would otherwise
    // become negative numbers.
    for (char c : utf8)
        cp1252Form += QChar(Cp1252::ToUnicode(uchar(c)));

    const QString expected[][2] = {
        {QStringLiteral("\u0441\u043b\u043e\u0432\u043e"),
         QStringLiteral("\u0441\u043b\u043e\u0432\u043e")},
        {cp1252Form, cp1252Form},
        {QStringLiteral("\u20ac\u0178\u00e9\u0081"), QString()},
        {QStringLiteral("\u00e9t\u00e9 \u00a0\u00ff"), QStringLiteral("plain")},
    };
    // The rows follow the order of the records. The loop relies on the freshly opened table
    // standing on its first record.
    for (const auto &row : expected) {
        EXPECT_EQ(t->FieldByName("S").GetAsWideString(), row[0]);
        EXPECT_EQ(t->FieldByName("M").GetAsWideString(), row[1]);
        t->Next();
    }
}

TEST_F(FieldsTest, StringFieldNeverReadsPastItsSize)
{
    // A string column of size 31 holds a length byte and at most 30 characters. The integer column
    // behind it shows whether a read or a write went over that edge.
    TTableWriter w({{"S", ftString, 31}, {"I", ftInteger}}, 0);
    w.AddRecord({QByteArray(30, 'x'), qint64(7)});
    // Exactly one byte too many must be refused when the record is added. Records are counted from
    // 1 in the message, so the second one is named.
    EXPECT_EQ(MessageOf([&] {
                  w.AddRecord({QByteArray(31, 'x'), qint64(7)});
              }),
              "Record 2, Column S: text of 31 bytes longer than 30!");
    folder.write(w, "S.ADB");

    // A length byte larger than the field is cut to the field's characters.
    QByteArray bytes = folder.readBytes("S.ADB");
    // This is offset 111, the first byte of the first record and so the length byte of S. It holds
    // only for this table: other columns, or S in another place, move it.
    const int recordStart = 19 + 2 * 46;
    bytes[recordStart] = char(255);
    folder.writeBytes("S.ADB", bytes);
    auto t = folder.open("S");
    EXPECT_EQ(t->FieldByName("S").GetAsString(), QByteArray(30, 'x'));
    // The neighbour still has its value, so the cut concerns only how much of S is read.
    EXPECT_EQ(t->FieldByName("I").GetAsInteger(), 7);
}

} // namespace

// SPDX-License-Identifier: MIT
#include "bagtestutil.h"

#include "baggage/bagformat.h"

#include <QtEndian>
#include <zlib.h>

namespace {

// Pins down the baggage format from both sides. Literal bytes are fed to the name functions, and
// byte images are handed to the directory reader. Well-formed images come from TBaggageWriter;
// most damaged ones are cut or patched from such an image or start with a header from V3Header. An
// image is wrapped in a TMemoryStream and read into a fresh TBagObject, so no state passes from
// one case to the next. Where input must be refused, ErrorOf runs the call and its text is
// compared with the exact message.
TEST(ItemNames, CompareIgnoresCaseOnlyAndKeepsAStableOrder)
{
    EXPECT_EQ(CompareItemNames("intro.adb", "INTRO.ADB"), 0);
    // Folding has to reach beyond ASCII: the bytes E9 and C9 are the same letter in small and
    // capital form.
    EXPECT_EQ(CompareItemNames("\xE9T\xC9", "\xC9t\xE9"), 0); // éTÉ / Ét é
    EXPECT_LT(CompareItemNames("A", "B"), 0);
    EXPECT_LT(CompareItemNames("A", "AB"), 0);
    // Plain byte order would fail here, since '_' is 0x5F and '1' is 0x31.
    EXPECT_LT(CompareItemNames("_X", "1"), 0);   // symbols before digits
    EXPECT_LT(CompareItemNames("9", "a"), 0);    // digits before letters
    // By value C9 lies far behind both E (0x45) and F (0x46), so accented letters need a rank of
    // their own.
    EXPECT_LT(CompareItemNames("E", "\xC9"), 0); // E before É
    EXPECT_LT(CompareItemNames("\xC9", "F"), 0); // É before F
    EXPECT_NE(CompareItemNames("E", "\xC9"), 0);
}

TEST(ItemNames, LookupKeyIsTheLastElementCutToTwelveCharacters)
{
    // The rows cover the three separators, the cut to twelve, a character that takes one byte in
    // Windows-1252 but three in UTF-8, and a name ending in a separator, whose key is empty.
    const struct
    {
        QString name;
        QByteArray key;
    } rows[] = {
        {"dir/sub/ITEM.ADB", "ITEM.ADB"},
        {"c:ITEM.ADB", "ITEM.ADB"},
        {"a\\b\\x.wav", "x.wav"},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL"},
        {QString::fromUtf8("\u20ACuro"), "\x80uro"},
        {"dir/", ""},
    };
    for (const auto &row : rows) {
        // The key is compared by its returned length, so nothing here relies on a terminating
        // zero.
        char key[kBagNameMax];
        const int n = ItemLookupKey(row.name, key);
        EXPECT_EQ(QByteArray(key, n), row.key) << row.name.toStdString();
    }
    char key[kBagNameMax];
    // -1 keeps a name that cannot be encoded apart from an empty key, which returns 0.
    EXPECT_EQ(ItemLookupKey(QString::fromUtf8("\u65E5.txt"), key), -1);
    EXPECT_EQ(ExtractItemName("http://host/path/COURSE.BAG"), "COURSE.BAG");
}

// Item names are Windows-1252: the bytes 0x80..0x9F hold typographic characters, the five bytes
// the code page leaves unassigned stand for the control characters of the same value.
TEST(ItemNames, EncodeAndDecodeWindows1252)
{
    const struct
    {
        QByteArray bytes;
        QString text;
    } rows[] = {
        {"\x80\x81\x8D\x8F\x90\x9D\x9F",
         QString::fromUtf8("\u20AC\u0081\u008D\u008F\u0090\u009D\u0178")},
        {"\x84\x93\x96\x99", QString::fromUtf8("\u201E\u201C\u2013\u2122")},
        {"Z\xC4hler\xFF.TXT", QString::fromUtf8("Z\u00C4hler\u00FF.TXT")},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(DecodeItemName(row.bytes), row.text) << row.bytes.toHex().constData();
        QByteArray encoded;
        ASSERT_TRUE(EncodeItemName(row.text, encoded)) << row.bytes.toHex().constData();
        EXPECT_EQ(encoded, row.bytes);
    }
    QByteArray encoded;
    // U+0080 has no byte because 0x80 already stands for the euro sign. U+0100 would become 0 if
    // merely cut to its low byte, and U+20AD is the neighbour of the euro sign.
    for (const char *text : {"\u0080", "\u0100", "\u20AD"})
        EXPECT_FALSE(EncodeItemName(QString::fromUtf8(text), encoded)) << text;
}

TEST(BaggageWriter, RefusesNamesThatDoNotFit)
{
    TBaggageWriter w;
    // LONGFILENAME1 has 13 characters, one over the limit. One writer takes all the rows and must
    // still accept A.TXT afterwards.
    const struct
    {
        QString name;
        QString message;
    } rows[] = {
        {"", "Cannot add item: an item name must not be empty!"},
        {"LONGFILENAME1", "Cannot add item: item name \"LONGFILENAME1\" is longer than 12 "
                          "characters!"},
        {"a/b", "Cannot add item: item name \"a/b\" contains \"/\", \"\\\" or \":\"!"},
        {QString::fromUtf8("\u65E5.txt"),
         QString::fromUtf8("Cannot add item: item name \"\u65E5.txt\" has characters outside "
                           "Windows-1252!")},
    };
    for (const auto &row : rows)
        EXPECT_EQ(ErrorOf([&] { w.AddItem(row.name, "x"); }), row.message);
    w.AddItem("A.TXT", "1");
    EXPECT_EQ(ErrorOf([&] { w.AddItem("a.txt", "2"); }),
              "Cannot add item: duplicate item name \"a.txt\"!");
    // The setter accepts the flag and Build refuses it: SetCompressed is called outside ErrorOf,
    // so an exception from it would fail the test.
    TBaggageWriter v2(2);
    v2.SetCompressed(true);
    EXPECT_EQ(ErrorOf([&] { v2.Build(); }),
              "Compression, priority, build stamp, continuation and scrambled items need a "
              "version-3 baggage!");
}

// Header and directory of every form read back as written.
TEST(ReadDirectory, ReadsVersionTwoThreeAndCompressed)
{
    struct Row
    {
        int version;
        bool compressed;
    } rows[] = {{2, false}, {3, false}, {3, true}};
    for (const Row &row : rows) {
        TBaggageWriter w(row.version);
        w.SetCompressed(row.compressed);
        w.SetSortDirectory(row.version == 3); // version 2 is read unsorted, 3 presorted
        if (row.version == 3) {
            w.SetPriority(-7);
            // A quarter has an exact binary form, so the stamp can be compared for equality after
            // the round trip.
            w.SetBuildStamp(46000.25);
            w.SetContinuation(-128);
            w.AddItem("s.bin", "abc", true);
        }
        // Names count down while i counts up, so an unsorted directory starts with ITEM49.DAT. The
        // size follows i: ITEM49.DAT is empty and ITEM0.DAT holds 49 bytes.
        for (int i = 0; i < 50; ++i)
            w.AddItem(QStringLiteral("ITEM%1.DAT").arg(49 - i), Pattern(i, i));
        TMemoryStream stream(w.Build());
        TBagObject bag(bkMemory, QString());
        // Starts at 1 so that the 0 expected for version 2 shows that ReadDirectory set it.
        qint32 continuation = 1;
        qint64 lowest = 0, highest = 0;
        TBaggage::ReadDirectory(bag, stream, continuation, false, lowest, highest);
        SCOPED_TRACE(row.version * 10 + row.compressed);
        EXPECT_EQ(bag.Header.Version(), row.version == 3 ? 0x0300 : 0x0200);
        EXPECT_EQ(bag.Header.Compressed(), row.compressed);
        EXPECT_EQ(continuation, row.version == 3 ? -128 : 0);
        EXPECT_EQ(bag.Priority(), row.version == 3 ? -7 : 0);
        EXPECT_EQ(bag.Header.BuildStamp(), row.version == 3 ? 46000.25 : 0.0);
        // The items reach to the last byte, so the highest item end equals the stream size.
        EXPECT_EQ(highest, stream.Size());
        ASSERT_EQ(bag.Entries.size(), size_t(row.version == 3 ? 51 : 50));
        // Strictly less: neighbours must be in order and no two names may be equal.
        for (size_t i = 1; i < bag.Entries.size(); ++i)
            EXPECT_LT(CompareItemNames(bag.Entries[i - 1].NameBytes(), bag.Entries[i].NameBytes()),
                      0);
        // Every entry points at its own bytes; version-2 entries read with flags 0.
        for (const TBagEntry &e : bag.Entries) {
            const QByteArray bytes = stream.Data().mid(e.Offset(), e.Size());
            if (e.Name() == "s.bin") {
                // Reading the directory leaves the content as stored: 'a' is 0x61, and 0x61 XOR
                // 0x5A gives 0x3B.
                EXPECT_TRUE(e.Scrambled());
                EXPECT_EQ(bytes, QByteArray("\x3b\x38\x39")); // "abc" XOR 0x5A
            } else {
                EXPECT_EQ(e.Flags(), 0);
                // Recovers i from the name: ITEM37.DAT loses its first and last four characters,
                // 37 remains, and i is 49 - 37 = 12.
                const int i = 49 - e.Name().mid(4).chopped(4).toInt();
                EXPECT_EQ(bytes, Pattern(i, i));
            }
        }
    }
}

// Returns 36 header bytes whatever headerLength announces, so a test can make the two disagree.
// The caller appends the directory.
QByteArray V3Header(quint32 count, quint16 headerLength = 36, quint16 entrySize = 22,
                    quint8 flags = 0, quint32 compressedLength = 0)
{
    TBagHeader h;
    h.SetSignature();
    h.SetVersion(0x0300);
    h.SetEntryCount(count);
    h.SetHeaderLength(headerLength);
    h.SetEntrySize(entrySize);
    h.SetFlags(flags);
    h.SetCompressedLength(compressedLength);
    return QByteArray(reinterpret_cast<const char *>(h.Bytes), 36);
}

// Bad headers and directories give their message and nothing else happens.
TEST(ReadDirectory, BadInputGivesItsMessage)
{
    const QByteArray good = [] {
        TBaggageWriter w;
        w.AddItem("A", "12345");
        return w.Build();
    }();
    QByteArray wrongVersion = good;
    // Byte 5 is the high byte of the little-endian version, so 0x0300 becomes 0x0400. The write
    // detaches this copy and leaves good unchanged.
    wrongVersion[5] = 4;
    // Two 'x' bytes are no zlib header: 0x7878 is 30840, which is not a multiple of 31.
    QByteArray badZlib = V3Header(1, 36, 22, 1, 10) + QByteArray(10, 'x');
    QByteArray shortZlib = [] {
        const QByteArray dir(22 * 4, 'n');
        // compressBound gives the worst case; compress then puts the real length into len, and the
        // resize below keeps the announced compressed length exact.
        uLongf len = compressBound(dir.size());
        QByteArray z(len, '\0');
        compress(reinterpret_cast<Bytef *>(z.data()), &len,
                 reinterpret_cast<const Bytef *>(dir.constData()), dir.size());
        z.resize(len);
        return V3Header(5, 36, 22, 1, z.size()) + z; // announces five entries, holds four
    }();
    // The cuts sit right at the limits: 13 bytes is one short of the smallest header, and 36 + 21
    // is one short of a 22-byte entry. A count of 0xFFFFFFFF times 22 would be -22 in signed
    // 32-bit arithmetic and seem to fit. With that count the ten 'x' bytes give "Unexpected EOF"
    // and not the inflate message, so the claimed size is checked before inflating.
    const struct
    {
        const char *what;
        QByteArray bytes;
        QString message;
    } rows[] = {
        {"13 bytes", good.left(13), "Could not read baggage header!"},
        {"signature", QByteArray("QZBX\x00\x03", 6) + QByteArray(8, 'A'),
         "Wrong signature!\n\n51 5A 42 58 00 03 41 41 41 41 41 41 41 41  Q Z B X . . A A A A A A "
         "A A  (14 bytes)"},
        {"version", wrongVersion, "Wrong version!"},
        {"v3 header cut", good.left(20), "Could not read baggage header!"},
        {"v3 header length", V3Header(0, 40), "Wrong header length!"},
        {"v3 entry size", V3Header(0, 36, 21), "Wrong entry size!"},
        {"directory ends early", good.left(36 + 21), "Unexpected EOF"},
        {"count overflows", V3Header(0xFFFFFFFF), "Unexpected EOF"},
        {"v2 count overflows", QByteArray("QZBL\x00\x02\0\0\0\0\xFF\xFF\xFF\xFF", 14),
         "Unexpected EOF"},
        {"compressed beyond end", V3Header(1, 36, 22, 1, 1000) + QByteArray(10, 'x'),
         "Unexpected EOF"},
        {"zlib does not inflate", badZlib, "Could not inflate baggage directory!"},
        {"zlib ends early", shortZlib, "Unexpected EOF"},
        {"zlib bomb claim", V3Header(0xFFFFFFFF, 36, 22, 1, 10) + QByteArray(10, 'x'),
         "Unexpected EOF"},
    };
    for (const auto &row : rows) {
        TMemoryStream stream(row.bytes);
        TBagObject bag(bkMemory, QString());
        qint32 continuation = 0;
        qint64 lowest = 0, highest = 0;
        EXPECT_EQ(ErrorOf([&] {
                      TBaggage::ReadDirectory(bag, stream, continuation, false, lowest, highest);
                  }),
                  row.message)
            << row.what;
    }
}

TEST(ReadDirectory, ShortVersionThreeHeaderReadsMissingFieldsAsZero)
{
    QByteArray bytes = V3Header(0, 22);
    bytes[31] = 5; // beyond the announced length: not part of the header
    // Fourteen bytes of 5 fill the stream up to 36, so a reader that took a full header regardless
    // of the announced 22 would report fields other than zero.
    TMemoryStream stream(bytes.left(22) + QByteArray(14, '\x05'));
    TBagHeader header;
    TBaggage::ReadHeader(stream, header);
    EXPECT_EQ(header.Priority(), 0);
    EXPECT_EQ(header.Continuation(), 0);
    // The directory starts where the announced header ends, so reading on from any other position
    // would misplace the entries.
    EXPECT_EQ(stream.Position(), 22);
}

} // namespace

namespace {

// Found by fuzzing: an empty version-3 directory copied from no storage.
TEST(ReadDirectory, EmptyDirectoriesOpenWithoutItems)
{
    // Form 0 is version 2, form 1 plain version 3 and form 2 compressed version 3.
    for (int form = 0; form < 3; ++form) {
        TBaggageWriter w(form == 0 ? 2 : 3);
        w.SetCompressed(form == 2);
        TMemoryStream stream(w.Build());
        TBaggage baggage;
        baggage.Open(QString(), &stream);
        // A baggage without items still counts as open; the assertion also guards the index below.
        ASSERT_EQ(baggage.Objects().Count(), 1);
        EXPECT_TRUE(baggage.Objects()[0]->Entries.empty());
        EXPECT_FALSE(baggage.FileExists("ANY"));
    }
}

} // namespace

// SPDX-License-Identifier: MIT
#include "bagtestutil.h"

#include "util/messageservice.h"

#include "baggage/granularmemorystream.h"
#include "baggage/nobufferreadfilestream.h"
#include "util/settings.h"

#include <QDir>
#include <unistd.h>

namespace {

// Each test gets a fresh temporary folder holding one bag with four items. Their contents come
// from Pattern with a different second argument (1 to 4), so a test can rebuild the expected bytes
// with the same call, and bytes leaking in from a neighbouring item would show up as a mismatch.
class BaggageStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TBaggageWriter w;
        // The sizes matter to the tests below: 700 and 3000 are not multiples of 512, so both
        // items end partway through a cache page.
        w.AddItem("FIRST", Pattern(700, 1));
        w.AddItem("PLAIN", Pattern(3000, 2));
        w.AddItem("SCRAMBLED", Pattern(3000, 3), true);
        w.AddItem("LAST", Pattern(10, 4));
        bagPath = dir.filePath("course.bag");
        w.SaveToFile(bagPath);
        baggage.Open(bagPath);
    }

    // Declared before the baggage, so it is destroyed after it: the bag is released before its
    // folder is removed.
    QTemporaryDir dir;
    QString bagPath;
    TBaggage baggage;
};

TEST_F(BaggageStream, PresentsTheItemAsAFileOfItsOwn)
{
    const qint64 before = baggage.BytesRequested(); // the open read header and directory
    auto s = baggage.CreateStream("plain");
    EXPECT_EQ(s->Size(), 3000);
    EXPECT_EQ(s->Position(), 0);
    // Position counts from the item's first byte, while Start is the item's offset inside the bag
    // file. It cannot be 0 because the bag's own data comes first.
    EXPECT_GT(s->Start(), 0);
    char buf[64];
    // A read that crosses the end is cut there; at and past the end nothing is read.
    s->Seek(-10, soEnd);
    EXPECT_EQ(s->Read(buf, sizeof buf), 10);
    EXPECT_EQ(QByteArray(buf, 10), Pattern(3000, 2).right(10));
    EXPECT_EQ(s->Read(buf, sizeof buf), 0);
    s->Seek(5000, soBeginning);
    EXPECT_EQ(s->Read(buf, sizeof buf), 0);
    // Origins: beginning, current, end; anything else gives position 0; never negative.
    EXPECT_EQ(s->Seek(100, soBeginning), 100);
    EXPECT_EQ(s->Seek(-30, soCurrent), 70);
    EXPECT_EQ(s->Seek(-1, soEnd), 2999);
    EXPECT_EQ(s->Seek(40, TSeekOrigin(7)), 0);
    EXPECT_EQ(s->Seek(-40, soBeginning), 0);
    EXPECT_EQ(s->Read(buf, 4), 4);
    EXPECT_EQ(QByteArray(buf, 4), Pattern(3000, 2).left(4));
    // Statistics of the stream and the container.
    EXPECT_EQ(s->ReadCount(), 2); // reads at the end deliver nothing and are not counted
    // Delivered bytes are counted, not the buffer size asked for: 10 from the read cut at the end
    // plus 4 from the last read, although the first one asked for 64.
    EXPECT_EQ(s->BytesRequested(), 14);
    EXPECT_EQ(baggage.BytesRequested() - before, 14);
}

TEST_F(BaggageStream, ScrambledItemsReadBackDescrambledInAnyPieces)
{
    const QByteArray expected = Pattern(3000, 3);
    for (bool paged : {false, true}) {
        // The sizes sit around the 512-byte page: 511 and 513 shift against the page borders with
        // every read, 512 stays aligned, and 4096 exceeds the item. Descrambling must therefore
        // not depend on where a read begins. With 7, the last piece is short: 428 * 7 = 2996,
        // leaving 4 bytes.
        for (int piece : {1, 7, 511, 512, 513, 4096}) {
            auto s = baggage.CreateStream(
                "scrambled", paged ? TBaggageStreamOptions(TBaggageStreamOption::ReadPaged)
                                   : TBaggageStreamOptions());
            EXPECT_TRUE(s->ItemFlags() & kItemFlagScrambled);
            QByteArray got;
            QByteArray buf(piece, '\0');
            qint64 n;
            while ((n = s->Read(buf.data(), piece)) > 0)
                got.append(buf.constData(), n);
            EXPECT_EQ(got, expected) << "piece " << piece << " paged " << paged;
        }
    }
}

// The key is fixed when a TBaggage is constructed. The first object is made while the setting
// exists and must keep 0x33 after its removal; the second is made afterwards and falls back to
// 0x5A. Moving either declaration across the settings changes breaks the test.
TEST(BaggageScrambleKey, ComesFromTheSetting)
{
    QTemporaryDir dir;
    TBaggageWriter w;
    w.SetScrambleKey(0x33);
    w.AddItem("S", "secret", true);
    w.SaveToFile(dir.filePath("k.bag"));
    auto settings = OpenSettings();
    settings->setValue("Baggage/ScrambleKey", "0x33");
    settings->sync();
    TBaggage keyed;
    settings->remove("Baggage/ScrambleKey");
    settings->sync();
    TBaggage standard;
    EXPECT_EQ(keyed.ScrambleKey(), 0x33);
    EXPECT_EQ(standard.ScrambleKey(), 0x5A);
    // Reading the text back shows that the key from the setting is really used for descrambling,
    // not just reported.
    keyed.Open(dir.filePath("k.bag"));
    EXPECT_EQ(ReadItem(keyed, "S"), "secret");
}

// Pages in the cache, by start, and least recently used first.
QList<qint64> PageStarts(const TBaggageStream &s)
{
    QList<qint64> starts;
    for (const TPageCacheRecord *r : s.Pages())
        starts.append(r->PageStart);
    return starts;
}
QList<qint64> LruOrder(const TBaggageStream &s)
{
    QList<qint64> starts;
    for (const TPageCacheRecord *r : s.AccessedPages())
        starts.append(r->PageStart);
    return starts;
}

TEST(BaggagePageCache, VisitsThePagesOfAReadAndEvictsTheLeastRecentlyUsed)
{
    QTemporaryDir dir;
    const QByteArray data = Pattern(20 * 512, 9);
    WriteFile(dir.filePath("plain.bin"), data);
    TBaggage baggage;
    // No bag is open here, so the name is taken as a file on disk and the page offsets equal file
    // offsets.
    auto s = baggage.CreateStream(dir.filePath("plain.bin"), TBaggageStreamOption::ReadPaged);
    QByteArray buf(1000, '\0');
    // Bytes 500 to 1499 touch three pages: the tail of page 0, the whole of page 512 and the first
    // part of page 1024.
    s->Seek(500, soBeginning);
    ASSERT_EQ(s->Read(buf.data(), 1000), 1000);
    EXPECT_EQ(buf, data.mid(500, 1000));
    EXPECT_EQ(PageStarts(*s), (QList<qint64>{0, 512, 1024}));
    // Fill to ten pages, touch page 0 again, then an eleventh page evicts page 512.
    for (int page = 3; page < 10; ++page) {
        // Pages 3 to 9 join the three already cached, which makes ten. The offset of 3 shows that
        // a page's start is rounded down to a multiple of 512, not taken from the read position.
        s->Seek(page * 512 + 3, soBeginning);
        s->Read(buf.data(), 1);
    }
    EXPECT_EQ(s->Pages().Count(), 10);
    // A hit moves page 0 to the recently used end, leaving 512 as the oldest. Without this touch,
    // loading page 5120 would evict page 0 instead.
    s->Seek(0, soBeginning);
    s->Read(buf.data(), 1);
    s->Seek(10 * 512, soBeginning);
    s->Read(buf.data(), 512);
    EXPECT_EQ(s->Pages().Count(), 10);
    EXPECT_FALSE(PageStarts(*s).contains(512));
    // Pages 2 to 9 keep their loading order, followed by page 0 from the second touch and finally
    // the new page 5120.
    EXPECT_EQ(LruOrder(*s),
              (QList<qint64>{1024, 1536, 2048, 2560, 3072, 3584, 4096, 4608, 0, 5120}));
    // Reads through the cache return the file's bytes anywhere.
    for (qint64 pos : {0, 511, 4000, 20 * 512 - 5}) {
        s->Seek(pos, soBeginning);
        // Position 511 spans pages 0, 512 and 1024, so the evicted page has to be loaded again. At
        // the last position only 5 bytes remain; n is then 5, and mid cuts the expected data at
        // the same place.
        const qint64 n = s->Read(buf.data(), 700);
        EXPECT_EQ(QByteArray(buf.constData(), n), data.mid(pos, 700));
    }
}

TEST_F(BaggageStream, PagedReadsStayInsideTheItem)
{
    // FIRST ends inside a page that PLAIN continues; its last page holds only its own bytes.
    auto s = baggage.CreateStream("FIRST", TBaggageStreamOption::ReadPaged);
    QByteArray buf(800, '\0');
    EXPECT_EQ(s->Read(buf.data(), 800), 700);
    EXPECT_EQ(buf.left(700), Pattern(700, 1));
    for (const TPageCacheRecord *page : s->Pages()) {
        // PageStart is measured in the bag file, as Start is, so both ends can be compared
        // directly. Valid is the number of bytes in the page that belong to the item.
        const qint64 end = page->PageStart + page->Valid;
        EXPECT_LE(end, s->Start() + 700);
        // The loop starts at the item's end as an offset within this page. If the item ended 100
        // bytes into it, Data[100] to Data[511] must be zero, so none of PLAIN's bytes are
        // exposed. For a page the item fills completely the offset is 512 or more and the loop
        // does not run.
        for (int i = int(s->Start() + 700 - page->PageStart); i >= 0 && i < 512; ++i)
            EXPECT_EQ(page->Data[i], 0);
    }
}

TEST_F(BaggageStream, WriteOnlyWhereAllowed)
{
    auto readOnly = baggage.CreateStream("PLAIN");
    EXPECT_EQ(ErrorOf([&] { readOnly->Write("x", 1); }), "TBaggageStream.Write not permitted!");
    // A writeable item is written in place and never beyond its end.
    {
        // The enclosing block closes the writeable stream before the item is opened again for
        // checking.
        auto s = baggage.CreateStream("FIRST", TBaggageStreamOption::Writeable);
        // Only bytes 698 and 699 are left, so W and X are written, Y and Z are dropped, and the
        // return value is 2.
        s->Seek(698, soBeginning);
        EXPECT_EQ(s->Write("WXYZ", 4), 2);
        EXPECT_EQ(s->Size(), 700);
    }
    // Byte 697 must be unchanged in front of the two new ones. The check of PLAIN that follows
    // shows that nothing spilled into the next item.
    EXPECT_EQ(ReadItem(baggage, "FIRST").right(3), QByteArray(1, Pattern(700, 1)[697]) + "WX");
    EXPECT_EQ(ReadItem(baggage, "PLAIN"), Pattern(3000, 2));
    // A whole file grows.
    WriteFile(dir.filePath("f.txt"), "abc");
    auto f = baggage.CreateStream(dir.filePath("f.txt"),
                                  TBaggageStreamOption::External | TBaggageStreamOption::Writeable);
    f->Seek(0, soEnd);
    EXPECT_EQ(f->Write("def", 3), 3);
    EXPECT_EQ(f->Size(), 6);
    f->Seek(0, soBeginning);
    EXPECT_EQ(f->ReadAll(), "abcdef");
}

TEST_F(BaggageStream, BufferedRecordsTheBytesReadFromItsStart)
{
    auto s = baggage.CreateStream("PLAIN");
    s->Seek(100, soBeginning);
    // Switching the option on takes the current position as the record base, so the seek to 100
    // has to come first. Recorded byte i then stands for item byte 100 + i.
    s->SetOptions(TBaggageStreamOption::Buffered);
    EXPECT_EQ(s->RecordBase(), 100);
    QByteArray buf(50, '\0');
    s->Read(buf.data(), 50);
    s->Seek(300, soBeginning);
    s->Read(buf.data(), 50);
    s->Seek(80, soBeginning); // before the record base: only the part from 100 on is kept
    s->Read(buf.data(), 30);
    const QByteArray &recorded = s->Recorded().Data();
    // The furthest read ends at 350, giving 350 - 100 = 250 bytes. The read at 300 lands at index
    // 200; the last read covers 80 to 109, of which only 100 to 109 is stored, over identical
    // bytes at index 0 to 9. The skipped stretch between index 50 and 199 is not checked.
    ASSERT_EQ(recorded.size(), 250);
    EXPECT_EQ(recorded.left(50), Pattern(3000, 2).mid(100, 50));
    EXPECT_EQ(recorded.mid(200, 50), Pattern(3000, 2).mid(300, 50));
}

// ReadAt is Seek from the beginning plus Read, whichever way the stream fetches its bytes: a
// copy out of the mapped baggage file, the page cache, or the source while recording.
TEST_F(BaggageStream, ReadAtMeansSeekAndReadInEveryMode)
{
    struct Row
    {
        // The field from is where the read really begins: a negative position becomes 0, but one
        // past the end stays as it is, so 5000 leaves the stream at 5000. The final position is
        // from plus delivered; for example, 10 with a count of 70000 delivers 2990 and ends at
        // 3000.
        qint64 position, count, delivered, from;
    };
    const Row rows[] = {
        {100, 50, 50, 100}, {-5, 10, 10, 0}, {2990, 64, 10, 2990},  {3000, 5, 0, 3000},
        {5000, 5, 0, 5000}, {0, 0, 0, 0},    {10, 70000, 2990, 10}, {0, 3000, 3000, 0},
    };
    const struct
    {
        const char *item;
        TBaggageStreamOptions options;
    } modes[] = {{"PLAIN", {}},
                 {"SCRAMBLED", {}},
                 {"PLAIN", TBaggageStreamOption::ReadPaged},
                 {"SCRAMBLED", TBaggageStreamOption::Buffered}};
    for (const auto &mode : modes) {
        const QByteArray item = Pattern(3000, QByteArray(mode.item) == "PLAIN" ? 2 : 3);
        auto s = baggage.CreateStream(mode.item, mode.options);
        qint64 reads = 0, requested = 0;
        for (const Row &row : rows) {
            const QString where = QStringLiteral("%1/%2 at %3")
                                      .arg(mode.item)
                                      .arg(mode.options.toInt())
                                      .arg(row.position);
            // At least one byte is allocated so that the row with count 0 still has a real buffer.
            // The 0xEE fill makes delivered bytes that were never written visible.
            QByteArray buf(int(std::max<qint64>(row.count, 1)), '\xEE');
            EXPECT_EQ(s->ReadAt(row.position, buf.data(), row.count), row.delivered)
                << where.toStdString();
            EXPECT_EQ(buf.left(int(row.delivered)), item.mid(int(row.from), int(row.delivered)))
                << where.toStdString();
            EXPECT_EQ(s->Position(), row.from + row.delivered) << where.toStdString();
            // The comparison adds 1 or 0, as reads that deliver nothing are not counted. The eight
            // rows give 5 reads and 50 + 10 + 10 + 2990 + 3000 = 6060 bytes in each mode.
            reads += row.delivered > 0;
            requested += row.delivered;
        }
        EXPECT_EQ(s->ReadCount(), reads) << mode.item;
        EXPECT_EQ(s->BytesRequested(), requested) << mode.item;
    }
}

// The container's totals include the counts of open streams and keep those of closed ones.
TEST_F(BaggageStream, ContainerTotalsAreExactWhileStreamsAreOpenAndAfter)
{
    // Opening the bag has already read its header and directory, so the checks use differences
    // from this point.
    const qint64 before = baggage.BytesRequested();
    auto mapped = baggage.CreateStream("PLAIN");
    auto paged = baggage.CreateStream("FIRST", TBaggageStreamOption::ReadPaged);
    QByteArray buf(4096, '\0');
    for (int i = 0; i < 10; ++i)
        mapped->ReadAt(i * 100, buf.data(), 40);
    paged->ReadAt(600, buf.data(), 500); // cut at the item's end: 100 bytes
    mapped->ReadAt(0, buf.data(), 4096); // the whole item, 3000 bytes
    EXPECT_EQ(baggage.BytesRequested() - before, 400 + 100 + 3000);
    // Closing a stream must hand its count over exactly once: the total may neither drop nor
    // double.
    paged.reset();
    EXPECT_EQ(baggage.BytesRequested() - before, 400 + 100 + 3000);
    // Statistics can also be added to the container directly, while a stream is still open; these
    // 7 bytes must survive the closing of that stream.
    baggage.AddReadStatistics(7, 0);
    mapped.reset();
    EXPECT_EQ(baggage.BytesRequested() - before, 400 + 100 + 3000 + 7);
    // The elapsed time depends on the machine, so only its sign is checked.
    EXPECT_GE(baggage.ReadMilliseconds(), 0);
}

TEST_F(BaggageStream, OpenFailures)
{
    const struct
    {
        QString name;
        TBaggageStreamOptions options;
        QString message;
    } rows[] = {
        {"MISSING",
         {},
         "TBaggageStream.Create failed (MISSING)!\r\nCannot open file \"\". No such file or "
         "directory"},
        {dir.filePath("none.txt"), TBaggageStreamOption::External,
         QString("TBaggageStream.Create failed (%1)!\r\nCannot open file \"%1\". No such file or "
                 "directory")
             .arg(dir.filePath("none.txt"))},
        {dir.filePath("none.txt"), TBaggageStreamOption::External | TBaggageStreamOption::NoBuffer,
         QString("TBaggageStream.Create failed (%1)!\r\nCannot open file \"%1\". No such file or "
                 "directory")
             .arg(dir.filePath("none.txt"))},
        {"http://127.0.0.1:1/x.bin", TBaggageStreamOption::External,
         "TBaggageStream.Create failed (http://127.0.0.1:1/x.bin)!\r\nHttpSendRequest: Couldn't "
         "connect to server (7)!"},
    };
    // It has to live through the whole loop, because its Cancel answer is what lets the last row
    // end in an error.
    MessageRecorder cancel(mbCancel); // the retry question of the unreachable server
    for (const auto &row : rows) {
        try {
            baggage.CreateStream(row.name, row.options);
            // Reached only when no exception was thrown, so a stream that opens unexpectedly fails
            // the test.
            ADD_FAILURE() << row.name.toStdString();
        } catch (const EBaggage &e) {
            EXPECT_EQ(e.message(), row.message);
        }
    }
    // With this option the same failure surfaces as EAbort instead of an EBaggage carrying a
    // message.
    EXPECT_THROW(baggage.CreateStream("MISSING", TBaggageStreamOption::AbortOnExcept), EAbort);
    // Kept for last because the switch stays on: from here even an item that exists cannot be
    // opened.
    baggage.SetImpersonate(true);
    EXPECT_EQ(ErrorOf([&] { baggage.CreateStream("PLAIN"); }),
              "TBaggageStream.Create failed (PLAIN)!\r\nImpersonated file access is not "
              "available on this platform!");
}

TEST_F(BaggageStream, NoBufferAndLocalFilesReadTheirWholeFile)
{
    WriteFile(dir.filePath("n.bin"), Pattern(5000));
    for (auto options :
         {TBaggageStreamOptions(TBaggageStreamOption::NoBuffer), TBaggageStreamOptions()}) {
        auto s =
            baggage.CreateStream(dir.filePath("n.bin"), options | TBaggageStreamOption::External);
        EXPECT_EQ(s->Size(), 5000);
        EXPECT_EQ(s->ReadAll(), Pattern(5000));
    }
    // A name in no baggage while only memory baggages are open is read from disk.
    TBaggage memoryOnly;
    TBaggageWriter w;
    w.AddItem("M", "m");
    TMemoryStream m(w.Build());
    // The empty file name together with a stream opens the bag from memory, so this container has
    // no bag file on disk.
    memoryOnly.Open(QString(), &m);
    EXPECT_EQ(ReadItem(memoryOnly, dir.filePath("n.bin")), Pattern(5000));
}

TEST_F(BaggageStream, SaveItemCopyWritesIntoTheSaveFolder)
{
    baggage.SaveItemCopy("x/COPY.BIN", "ignored"); // no save folder: nothing happens
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("COPY.BIN")));
    baggage.SetSaveFolder(dir.path());
    // The old text is longer than the new one, so the comparison below also proves that no old
    // tail remains. Only the part after the last slash of the item name is used as the file name.
    WriteFile(dir.filePath("COPY.BIN"), "old contents");
    baggage.SaveItemCopy("http://host/a/COPY.BIN", "new");
    TMemoryStream m;
    m.LoadFromFile(dir.filePath("COPY.BIN"));
    EXPECT_EQ(m.Data(), "new");
    // The last part of this name is "..", which would point at the parent of the save folder, so
    // it is refused.
    EXPECT_EQ(ErrorOf([&] { baggage.SaveItemCopy("a/..", "x"); }), "Invalid item name \"a/..\"!");
}

TEST(GranularMemoryStream, GrowsInStepsOfItsGranularity)
{
    const struct
    {
        // Values below 4096 are raised to it, 5000 is rounded up to 8192, an exact 8192 is kept,
        // and very large requests are capped at 8388608 (8 MiB).
        qint64 asked, granularity;
    } rows[] = {{0, 4096}, {100, 4096}, {5000, 8192}, {8192, 8192}, {1 << 30, 8388608}};
    for (const auto &row : rows) {
        TGranularMemoryStream s;
        s.SetGranularity(row.asked);
        EXPECT_EQ(s.Granularity(), row.granularity) << row.asked;
    }
    TGranularMemoryStream s(4096);
    s.Write("x", 1);
    EXPECT_EQ(s.Capacity() % 4096, 0);
    EXPECT_GE(s.Capacity(), 4096);
    QByteArray block(5000, 'y');
    s.Write(block.constData(), block.size());
    // 1 + 5000 = 5001 bytes no longer fit in one step of 4096, so the capacity becomes two steps
    // while the size stays exact.
    EXPECT_EQ(s.Capacity(), 8192);
    EXPECT_EQ(s.Size(), 5001);
}

// Large enough that its middle, 131072 bytes in, lies far behind the memory page holding the new
// end of the file. In a mapped file the rest of that last page reads as zeros; only pages wholly
// past the end fault.
constexpr int kCutItemSize = 256 * 1024;

// The baggage file cut short under an open item stream: the item reads what is left, and a
// read that needs the missing part reports the stream error instead of crashing.
TEST(SharedFileStream, BaggageCutUnderAnOpenItemReportsAReadError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("course.bag");
    TBaggageWriter w;
    w.AddItem("FIRST", Pattern(300, 1));
    w.AddItem("LARGE", Pattern(kCutItemSize, 2));
    w.SaveToFile(path);
    TBaggage baggage;
    baggage.Open(path);
    auto first = baggage.CreateStream("FIRST");
    auto large = baggage.CreateStream("LARGE");
    ASSERT_EQ(large->ReadAll(), Pattern(kCutItemSize, 2));

    // Shortens the existing file in place, so the streams already open on it are affected;
    // replacing the file would leave them with the old contents.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(large->Start() + 1000)), 0);
    QByteArray buf(4096, '\0');
    large->Seek(kCutItemSize / 2, soBeginning);
    // ReadBuffer demands the full count, so missing bytes become an exception, where Read could
    // return a smaller number.
    EXPECT_EQ(ErrorOf([&] { large->ReadBuffer(buf.data(), buf.size()); }),
              QStringLiteral("Stream read error"));
    // This item lies in front of the cut, so the failure of one stream must not spoil another on
    // the same file.
    EXPECT_EQ(first->ReadAll(), Pattern(300, 1));
}

} // namespace

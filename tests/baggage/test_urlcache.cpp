// SPDX-License-Identifier: MIT
// The URL cache: keys, keeping the first entry, forced replacement, expiry, and two processes
// writing the same key.
#include "bagtestutil.h"
#include "httptestservers.h"

#include "baggage/urlcache.h"
#include "util/messageservice.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

// The cache folder is a subfolder that does not exist yet, so the first store also has to create
// it. Cached returns marker texts for a missing and for an unreadable entry, which keeps both
// apart from an entry that is empty.
class UrlCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { TUrlCache::SetFolder(m_dir.path() + "/cache"); }
    void TearDown() override { TUrlCache::SetFolder({}); }
    static QByteArray Cached(const QString &key)
    {
        QString file;
        if (!TUrlCache::FindInUrlCache(key, file))
            return "<none>";
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : "<unreadable>";
    }
    QTemporaryDir m_dir;
};

TEST_F(UrlCacheTest, FirstEntryIsKeptUnlessForced)
{
    // Keys are the URL and the part joined by "#", both in lower case. The lookups below therefore
    // spell the key in different cases and must still reach the same entry.
    const QString url = "HTTP://Host/Course.BAG";
    EXPECT_EQ(TUrlCache::Key(url, "baggage0"), "http://host/course.bag#baggage0");
    EXPECT_EQ(Cached(TUrlCache::Key(url, "INTRO.ADB")), "<none>");
    TUrlCache::StoreInUrlCache(url, "INTRO.ADB", false, "first");
    TUrlCache::StoreInUrlCache(url, "INTRO.ADB", false, "second");
    EXPECT_EQ(Cached("http://host/course.bag#intro.adb"), "first");
    TUrlCache::StoreInUrlCache(url, "INTRO.ADB", true, "third");
    EXPECT_EQ(Cached(TUrlCache::Key(url, "intro.adb")), "third");

    TUrlCache::Entry entry;
    ASSERT_TRUE(TUrlCache::ReadEntry(TUrlCache::Key(url, "INTRO.ADB"), entry));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A minute of tolerance covers the time between storing and checking; the lifetime expected of
    // an entry is one year.
    EXPECT_LE(qAbs(entry.lastModified.secsTo(now)), 60);
    EXPECT_LE(qAbs(entry.expires.secsTo(now.addYears(1))), 60);
}

TEST_F(UrlCacheTest, ExpiredEntryIsNotFound)
{
    TUrlCache::StoreInUrlCache("http://h/c.bag", "A", false, "old");
    QString file;
    ASSERT_TRUE(TUrlCache::FindInUrlCache("http://h/c.bag#a", file));
    // The entry beside the data file, with its expiry a second ago.
    const QString entryPath = file.chopped(int(strlen(".data"))) + ".entry";
    QFile entry(entryPath);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = entry.readAll().split('\n');
    entry.close();
    // The third line holds the expiry, as an ISO date in UTC. The other lines are written back
    // unchanged, so the date alone makes the entry invalid.
    lines[2] = QDateTime::currentDateTimeUtc().addSecs(-1).toString(Qt::ISODate).toLatin1();
    WriteFile(entryPath, lines.join('\n'));
    EXPECT_FALSE(TUrlCache::FindInUrlCache("http://h/c.bag#a", file));
    // Not forced, yet it must replace the old bytes: an expired entry does not count as the first
    // one to be kept.
    TUrlCache::StoreInUrlCache("http://h/c.bag", "A", false, "new");
    EXPECT_EQ(Cached("http://h/c.bag#a"), "new");
}

TEST_F(UrlCacheTest, TornDataFileIsNotTaken)
{
    TUrlCache::StoreInUrlCache("http://h/c.bag", "A", false, "complete");
    QString file;
    ASSERT_TRUE(TUrlCache::FindInUrlCache("http://h/c.bag#a", file));
    WriteFile(file, "comp"); // what a crash before the data reached the disk may leave
    // The data file now has 4 of its 8 bytes while its entry file is intact, so the lookup must
    // not rely on the entry file alone.
    EXPECT_FALSE(TUrlCache::FindInUrlCache("http://h/c.bag#a", file));
}

TEST_F(UrlCacheTest, UnwritableFolderRaisesTheCreateError)
{
    // A plain file stands where a parent folder would be needed. Creating the folder then fails
    // for every user, even one whom permission bits would not stop.
    WriteFile(m_dir.path() + "/file", "x");
    TUrlCache::SetFolder(m_dir.path() + "/file/cache");
    EXPECT_TRUE(ErrorOf([] {
                    TUrlCache::StoreInUrlCache("http://h/c.bag", "A", false, "x");
                }).startsWith("CreateUrlCacheEntry: "));
}

TEST_F(UrlCacheTest, TwoWritersNeverShowAHalfWrittenEntry)
{
    const QString folder = m_dir.path() + "/cache";
    const int size = 4 << 20;
    QProcess writers[2];
    // Both processes store the same key with 4194304 bytes each, one filled with 'A' (0x41) and
    // the other with 'B', so any mixture of the two can be recognised.
    for (int i = 0; i < 2; ++i)
        writers[i].start(ToolPath("urlcachewriter"),
                         {folder, "http://h/c.bag", "BIG.WAV", QString::number(size),
                          QString::number(0x41 + i), "15"});
    int seen = 0;
    while (writers[0].state() != QProcess::NotRunning ||
           writers[1].state() != QProcess::NotRunning) {
        const QByteArray data = Cached("http://h/c.bag#big.wav");
        if (data != "<none>") {
            ++seen;
            // A cut file fails on its size, and a file mixed from both writers fails on its
            // content.
            ASSERT_EQ(data.size(), size);
            ASSERT_TRUE(data == QByteArray(size, 'A') || data == QByteArray(size, 'B'));
        }
        // The short waits pace the polling and also let QProcess notice that a writer has ended;
        // without an event loop its state would not change and the loop would not finish.
        writers[0].waitForFinished(5);
        writers[1].waitForFinished(5);
    }
    for (QProcess &writer : writers) {
        writer.waitForFinished(60000);
        EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().constData();
    }
    EXPECT_EQ(Cached("http://h/c.bag#big.wav").size(), size);
    // At least one entry must have been seen while the writers ran; otherwise the checks in the
    // loop would have proved nothing.
    EXPECT_GT(seen, 0);
}

} // namespace

// SPDX-License-Identifier: MIT
// Whole remote baggages: ranged GETs from nginx, the baggage endpoint of korvata-bag serve, the
// URL cache between opens, the remote archive fallback and the designer's remote opening.
#include "bagtestutil.h"
#include "httptestservers.h"

#include "baggage/httpstream.h"
#include "baggage/remotecourseopener.h"
#include "baggage/urlcache.h"
#include "util/messageservice.h"
#include "util/settings.h"

#include <QDir>

namespace {

// The course every test serves: items of several sizes, one scrambled, compressed directory.
const QMap<QString, QByteArray> &CourseItems()
{
    // Built once and returned by reference, so begin() and end() taken from separate calls belong
    // to the same map. EMPTY.TXT covers an item of zero length.
    static const QMap<QString, QByteArray> items = {
        {"PROJECT.ADB", Pattern(3000, 1)},
        {"PROJECT.AMB", Pattern(70000, 2)},
        {"INTRO.WAV", Pattern(250000, 3)},
        {"EMPTY.TXT", QByteArray()},
    };
    return items;
}

// Writes the same course each time except for the build stamp and whatever introSuffix adds to
// INTRO.WAV, so a test can publish a newer build that differs in a known way.
void WriteCourse(const QString &path, double stamp, const QByteArray &introSuffix = {})
{
    TBaggageWriter writer(3);
    writer.SetCompressed(true);
    writer.SetBuildStamp(stamp);
    // A default baggage supplies the key, so the TBaggage objects that the tests create can read
    // the scrambled item.
    writer.SetScrambleKey(TBaggage().ScrambleKey());
    for (auto it = CourseItems().begin(); it != CourseItems().end(); ++it)
        writer.AddItem(it.key(), it.value() + (it.key() == "INTRO.WAV" ? introSuffix : ""),
                       it.key() == "INTRO.WAV");
    writer.SaveToFile(path);
}

class RemoteBaggage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets an empty cache folder of its own; otherwise an entry stored by one test
        // could satisfy the requests that another one counts.
        TUrlCache::SetFolder(m_cache.path());
        auto settings = OpenSettings();
        settings->setValue("Network/StallSeconds", 10);
        QDir(m_root.path()).mkpath("noranges");
        WriteCourse(m_root.filePath("course.bag"), 46000.5);
        // The same bytes under another folder, so a different result there comes from how the
        // server answers and not from the course.
        QFile::copy(m_root.filePath("course.bag"), m_root.filePath("noranges/course.bag"));
    }
    // The settings outlive a test, so they are taken back here. This also holds for the archive
    // password, which one test sets: an ASSERT that fails there returns early, but TearDown still
    // runs.
    void TearDown() override
    {
        TUrlCache::SetFolder({});
        auto settings = OpenSettings();
        settings->remove("Network/StallSeconds");
        settings->remove("Baggage/ArchivePassword");
    }
    static void ExpectCourse(TBaggage &bag)
    {
        for (auto it = CourseItems().begin(); it != CourseItems().end(); ++it)
            EXPECT_EQ(ReadItem(bag, it.key()), it.value()) << qPrintable(it.key());
    }

    QTemporaryDir m_root;
    QTemporaryDir m_cache;
};

TEST_F(RemoteBaggage, NginxServesACourseByRangedRequests)
{
    Nginx nginx(m_root.path());
    ASSERT_TRUE(nginx.Ok());
    const QString url = nginx.Url("course.bag");
    {
        TBaggage bag;
        const qint64 start = THttpStream::TotalRequests();
        bag.Initialize("/BAG=" + url);
        // The size, then the header and directory read field by field in one request.
        EXPECT_EQ(THttpStream::TotalRequests() - start, 2);
        ASSERT_EQ(bag.Objects().Count(), 1);
        EXPECT_TRUE(bag.Objects()[0]->HasKind(bkRemote));
        // One request per item, without asking for the baggage's size again.
        const qint64 items = THttpStream::TotalRequests();
        ExpectCourse(bag);
        EXPECT_EQ(THttpStream::TotalRequests() - items, CourseItems().size() - 1); // one empty
        // Paged reads and a read-ahead that stores the item for later.
        auto paged = bag.CreateStream("PROJECT.AMB", TBaggageStreamOption::ReadPaged);
        QByteArray piece(1000, 0);
        paged->Seek(500, soBeginning);
        EXPECT_EQ(paged->Read(piece.data(), 1000), 1000);
        EXPECT_EQ(piece, CourseItems()["PROJECT.AMB"].mid(500, 1000));
        auto ahead = bag.CreateStream("INTRO.WAV", TBaggageStreamOption::ReadAhead |
                                                       TBaggageStreamOption::CacheAfterRead);
        EXPECT_EQ(ahead->ReadAll(), CourseItems()["INTRO.WAV"]);
    }
    // The next open takes the directory and the stored item from the cache.
    const qint64 before = THttpStream::TotalRequests();
    TBaggage bag;
    bag.Initialize("/BAG=" + url);
    auto intro = bag.CreateStream("INTRO.WAV");
    EXPECT_TRUE(intro->FromCache());
    EXPECT_EQ(intro->ReadAll(), CourseItems()["INTRO.WAV"]);
    // Only the build stamp of the server's copy was asked for: its size and one page.
    EXPECT_EQ(THttpStream::TotalRequests() - before, 2);
    ExpectCourse(bag);
}

// A server that answers every range but the first bytes with the bytes seven further on, and
// says so in Content-Range: the directory reads, but no item is taken, kept in the URL cache
// or written by the tool.
TEST_F(RemoteBaggage, ShiftedRangesFailTheItemAndCacheNothing)
{
    QFile file(m_root.filePath("course.bag"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    StreamingServer server(
        [&bytes](int, const QByteArray &request, QTcpSocket &socket, StreamingServer &) {
            const QByteArray range = StreamingServer::Header(request, "Range");
            const QByteArray total = QByteArray::number(bytes.size());
            if (range.isEmpty()) {
                StreamingServer::WriteAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: " + total +
                                                      "\r\n\r\n" + bytes);
                return;
            }
            const QList<QByteArray> ends = range.mid(6).split('-'); // "bytes=A-B"
            const qint64 shift = ends[0].toLongLong() == 0 ? 0 : 7;
            const qint64 first = ends[0].toLongLong() + shift;
            const qint64 last = std::min<qint64>(ends[1].toLongLong() + shift, bytes.size() - 1);
            StreamingServer::WriteAll(
                socket, "HTTP/1.1 206 Partial Content\r\nContent-Length: " +
                            QByteArray::number(last - first + 1) + "\r\nContent-Range: bytes " +
                            QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
                            total + "\r\n\r\n" + bytes.mid(first, last - first + 1));
        });
    const QString url = server.Url("/course.bag");
    const QString shifted = "Server returned another range than the one asked for (\"bytes ";
    {
        TBaggage bag;
        bag.Initialize("/BAG=" + url);
        ASSERT_EQ(bag.Objects().Count(), 1);
        auto stream = bag.CreateStream("PROJECT.ADB", TBaggageStreamOption::ReadAhead |
                                                          TBaggageStreamOption::CacheAfterRead);
        EXPECT_TRUE(ErrorOf([&] { stream->ReadAll(); }).startsWith(shifted));
    }
    QString cached;
    EXPECT_FALSE(TUrlCache::FindInUrlCache(TUrlCache::Key(url, "PROJECT.ADB"), cached));

    QTemporaryDir home;
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    tool.setProcessEnvironment(env);
    tool.start(ToolPath("korvata-bag"),
               {"extract", url, "PROJECT.ADB", "-o", home.filePath("out")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 1);
    EXPECT_TRUE(tool.readAllStandardError().contains(shifted.toUtf8()));
    EXPECT_FALSE(QFileInfo::exists(home.filePath("out/PROJECT.ADB")));
    TUrlCache::SetFolder(home.filePath("cache/Brightfold/Korvata Designer/UrlCache"));
    EXPECT_FALSE(TUrlCache::FindInUrlCache(TUrlCache::Key(url, "PROJECT.ADB"), cached));
}

// An item too big to be held whole is read in large pages: one request per page first read,
// a bounded number of pages kept, the least recently read given up first; nothing is cached.
TEST_F(RemoteBaggage, BigItemsAreReadInLargePages)
{
    const qint64 page = TBaggageStream::kLargePage;
    const QByteArray big = Pattern(int(TBaggageStream::kWholeItemLimit + 3 * page / 2), 9);
    TBaggageWriter writer(3);
    writer.AddItem("BIG.AMB", big);
    writer.SaveToFile(m_root.filePath("big.bag"));
    Nginx nginx(m_root.path());
    ASSERT_TRUE(nginx.Ok());
    const QString url = nginx.Url("big.bag");
    TBaggage bag;
    bag.Initialize("/BAG=" + url);
    auto stream = bag.CreateStream("BIG.AMB", TBaggageStreamOption::ReadAhead |
                                                  TBaggageStreamOption::CacheAfterRead);
    EXPECT_FALSE(stream->Options() & TBaggageStreamOption::ReadAhead);
    const qint64 pages = (big.size() + page - 1) / page;
    const struct
    {
        qint64 position;
        qint64 count;
        int requests; // new requests for this read
    } reads[] = {
        {0, 19, 1},                   // page 0
        {page - 10, 20, 1},           // the end of page 0 and the start of page 1
        {big.size() - 100, 100, 1},   // the last, short page
        {100, 1000, 0},               // page 0 again
        {page * 3 - 5, page + 10, 3}, // the end of page 2, page 3, the start of page 4
    };
    for (const auto &read : reads) {
        SCOPED_TRACE(read.position);
        const qint64 before = THttpStream::TotalRequests();
        QByteArray bytes(read.count, 0);
        stream->Seek(read.position, soBeginning);
        ASSERT_EQ(stream->Read(bytes.data(), read.count), read.count);
        EXPECT_EQ(bytes, big.mid(read.position, read.count));
        EXPECT_EQ(THttpStream::TotalRequests() - before, read.requests);
    }
    // Every page once: the first ones are given up and cost a request again.
    QByteArray one(1, 0);
    for (qint64 p = 0; p < pages; ++p) {
        stream->Seek(p * page, soBeginning);
        stream->Read(one.data(), 1);
    }
    const qint64 before = THttpStream::TotalRequests();
    stream->Seek(0, soBeginning);
    stream->Read(one.data(), 1);
    EXPECT_EQ(THttpStream::TotalRequests() - before, 1);
    stream.reset();
    QString cached;
    EXPECT_FALSE(TUrlCache::FindInUrlCache(TUrlCache::Key(url, "BIG.AMB"), cached));
}

// The first open leaves the directory of build 46000.5 in the cache. The file is then replaced
// under the same URL by build 46001.5, whose INTRO.WAV has 250004 bytes instead of 250000, so a
// stale directory would lose the last four.
TEST_F(RemoteBaggage, NewerBuildOnTheServerReplacesTheCachedDirectory)
{
    Nginx nginx(m_root.path());
    ASSERT_TRUE(nginx.Ok());
    const QString url = nginx.Url("course.bag");
    {
        TBaggage bag;
        bag.Initialize("/BAG=" + url);
    }
    WriteCourse(m_root.filePath("course.bag"), 46001.5, "more");
    TBaggage bag;
    bag.Initialize("/BAG=" + url);
    EXPECT_EQ(ReadItem(bag, "INTRO.WAV"), CourseItems()["INTRO.WAV"] + "more");
}

// The refusal has to come as an error from Initialize, and the baggage must not stay in the object
// list half opened.
TEST_F(RemoteBaggage, ServerWithoutRangesIsRefused)
{
    Nginx nginx(m_root.path());
    ASSERT_TRUE(nginx.Ok());
    TBaggage bag;
    EXPECT_EQ(ErrorOf([&] { bag.Initialize("/BAG=" + nginx.Url("noranges/course.bag")); }),
              "Server did not return partial content!");
    EXPECT_EQ(bag.Objects().Count(), 0);
}

TEST_F(RemoteBaggage, MissingItemsComeFromTheirRemoteArchives)
{
    // The archive of an item: "<base>/<course>$<item>.ZIP", encrypted with the password of
    // the settings.
    WriteFile(m_root.filePath("EXTRA.TXT"), "extra bytes");
    QProcess zip;
    // QProcess starts the program without a shell, so the "$" in the archive name reaches zip as
    // it is and is not expanded as a variable. "-j" drops the folder, leaving EXTRA.TXT as the
    // entry name.
    zip.start("zip", {"-q", "-j", "-P", "qwerty", m_root.filePath("course$EXTRA.TXT.ZIP"),
                      m_root.filePath("EXTRA.TXT")});
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0);
    OpenSettings()->setValue("Baggage/ArchivePassword", "qwerty");
    Nginx nginx(m_root.path());
    ASSERT_TRUE(nginx.Ok());

    TBaggage bag;
    // The course itself is opened from the local disk, so the server is needed only for the item
    // that the course lacks.
    bag.Initialize("/BAG=" + m_root.filePath("course.bag"));
    bag.SetRemoteFallback(true);
    bag.SetRemoteBase(nginx.Url("/"));
    bag.SetCourseName("course");
    EXPECT_TRUE(bag.FileExists("EXTRA.TXT"));
    // No archive exists for this name, so the fallback must not claim that every missing item
    // exists.
    EXPECT_FALSE(bag.FileExists("OTHER.TXT"));
    // The item is stored under the course name and item name, not under the archive's URL. It must
    // be in the cache once ReadAll has finished, while this stream is still open, and a later
    // stream finds it without asking for caching.
    auto stream = bag.CreateStream("EXTRA.TXT", TBaggageStreamOption::CacheAfterRead);
    EXPECT_EQ(stream->ReadAll(), "extra bytes");
    QString cached;
    EXPECT_TRUE(TUrlCache::FindInUrlCache(TUrlCache::Key("course", "EXTRA.TXT"), cached));
    EXPECT_TRUE(bag.CreateStream("EXTRA.TXT")->FromCache());
}

TEST_F(RemoteBaggage, BaggageEndpointServesTheSameCourse)
{
    BagServe serve(m_root.path());
    ASSERT_TRUE(serve.Ok());
    TBaggage bag;
    bag.Initialize("/BAG=" + serve.Url("httpbag", "course.bag"));
    ExpectCourse(bag);
    // Equal items alone would not show which way they came; the server's log confirms that
    // successful POST requests to the endpoint were made.
    EXPECT_TRUE(serve.Log().filter(" POST /qzwebbag 200").size() > 0);
}

TEST_F(RemoteBaggage, ToolListsRemoteBaggagesLikeLocalOnes)
{
    BagServe serve(m_root.path());
    ASSERT_TRUE(serve.Ok());
    // Uses EXPECT rather than ASSERT because the lambda returns a value, and a fatal assertion can
    // only be used in a function returning void.
    const auto list = [](const QString &location) {
        QProcess p;
        p.start(ToolPath("korvata-bag"), {"list", location});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        return p.readAllStandardOutput();
    };
    const QByteArray local = list(m_root.filePath("course.bag"));
    // Checked before the comparisons, so that three equally empty listings cannot pass.
    EXPECT_TRUE(local.contains("INTRO.WAV"));
    EXPECT_EQ(list(serve.Url("http", "course.bag")), local);
    EXPECT_EQ(list(serve.Url("httpbag", "course.bag")), local);
}

TEST_F(RemoteBaggage, RemoteCourseOpensWithItsCoreArchive)
{
    // The core baggage travels as "course_CORE.ZIP" beside the course.
    const QString core = m_root.filePath("course_CORE.BAG");
    TBaggageWriter writer(3);
    writer.SetPriority(5);
    writer.AddItem("CORE.TXT", "core item");
    writer.SaveToFile(core);
    QProcess zip;
    zip.start("zip", {"-q", "-j", m_root.filePath("course_CORE.ZIP"), core});
    ASSERT_TRUE(zip.waitForFinished(30000));
    // Only the ZIP stays beside the course, so the core items can reach the client in no other
    // form.
    QFile::remove(core);
    BagServe serve(m_root.path());
    ASSERT_TRUE(serve.Ok());
    QTemporaryDir local;
    QTemporaryDir system;

    QStringList statuses;
    // The opener lives for one call only, while the bag belongs to the caller and keeps what was
    // opened. Each status is recorded as "panel:text", so "3:" means that panel 3 was cleared.
    const auto open = [&](TBaggage &bag) {
        TRemoteCourseOpener opener(bag, local.path(), system.path());
        opener.OnStatus = [&](int panel, const QString &text) {
            statuses.append(QString::number(panel) + ":" + text);
        };
        opener.OpenBaggage(serve.Url("http", "course.bag"));
    };
    {
        TBaggage bag;
        open(bag);
        // One object is the course and the other its core baggage; CORE.TXT is found in the second
        // only.
        EXPECT_EQ(bag.Objects().Count(), 2);
        EXPECT_EQ(ReadItem(bag, "CORE.TXT"), "core item");
        ExpectCourse(bag);
    }
    EXPECT_EQ(statuses, QStringList({"0:Downloading core baggage...",
                                     "3:" + serve.Url("http", "course_CORE.ZIP"),
                                     "0:Duplicating...", "0:Loading...", "0:", "3:"}));
    // Unchanged on the server: nothing is downloaded again.
    statuses.clear();
    TBaggage again;
    open(again);
    // On the first open this status came between the download and the loading. Its absence, with
    // the core item still readable below, shows that the earlier copy was used.
    EXPECT_FALSE(statuses.contains("0:Duplicating..."));
    EXPECT_EQ(ReadItem(again, "CORE.TXT"), "core item");
    // A local copy of the course is preferred to the server.
    QFile::copy(m_root.filePath("course.bag"), system.filePath("course.bag"));
    TBaggage copy;
    open(copy);
    // One object and not two: a course found in the system folder is opened from there, and no
    // core baggage is added to it.
    ASSERT_EQ(copy.Objects().Count(), 1);
    EXPECT_EQ(copy.Objects()[0]->Location, system.path() + "/course.bag");
    // The insertion goes before the dot of the file name, not before the one in the folder "b.c".
    // A name without a dot gets "_CORE" in front.
    EXPECT_EQ(TRemoteCourseOpener::CoreName("a/b.c/course.bag"), "a/b.c/course_CORE.bag");
    EXPECT_EQ(TRemoteCourseOpener::CoreName("course"), "_COREcourse");
}

} // namespace

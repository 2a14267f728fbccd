// SPDX-License-Identifier: MIT
#include "bagtestutil.h"

#include "baggage/bagreaderthread.h"
#include "util/messageservice.h"

#include <QDir>
#include <QSemaphore>

namespace {

// Opens baggages in the ways a program can: by switch text, path, stream, folder and command line.
// It then checks which one answers a lookup. The fixture gives a test its own temporary folder and
// one TBaggage. bagFile writes baggages whose items hold "file:item", so the content read back
// names the baggage that served it. Several tests rest on one rule: objects are searched from high
// to low priority, and a baggage without a priority of its own takes the number already open, so
// later ones win. Folder scans run in a thread that a static start hook can hold back.
class BaggageOpen : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    // Writes a baggage with the given items (each holding its own name as bytes).
    QString bagFile(const QString &name, const QStringList &items, qint8 priority = 0,
                    int version = 3)
    {
        TBaggageWriter w(version);
        w.SetSortDirectory(false); // the reader sorts
        // A version-2 writer refuses to build once a version-3 property such as a priority is in
        // use.
        if (version == 3)
            w.SetPriority(priority);
        for (const QString &item : items)
            w.AddItem(item, (name + ":" + item).toLatin1());
        w.SaveToFile(path(name));
        return path(name);
    }
    // Which baggage serves the item (its location's file name), empty when none.
    QString servedBy(const QString &item)
    {
        // Lookup hands back the baggage and, through index, the entry within it.
        int index = -1;
        TBagObject *bag = baggage.Lookup(item, index);
        return bag ? QFileInfo(bag->Location).fileName() : QString();
    }

    // Declared before baggage and so destroyed after it: the files still exist while the baggages
    // close.
    QTemporaryDir dir;
    TBaggage baggage;
};

TEST_F(BaggageOpen, LooksUpNamesWithoutCaseByTheirLastTwelveCharacterElement)
{
    // LONGFILENAME has exactly twelve characters, so a lookup of LongFileName.wav, cut to twelve,
    // meets it.
    baggage.Initialize("/BAG=" +
                       bagFile("v2.bag", {"b", "A", "c", "ITEM.ADB", "LONGFILENAME"}, 0, 2));
    const struct
    {
        QString name;
        QString item;
    } rows[] = {
        {"a", "A"},
        {"B", "b"},
        {"C", "c"},
        {"D", ""},
        {"dir/sub/ITEM.ADB", "ITEM.ADB"},
        {"c:ITEM.ADB", "ITEM.ADB"},
        {"x\\Item.adb", "ITEM.ADB"},
        {"LongFileName.wav", "LONGFILENAME"},
    };
    for (const auto &row : rows) {
        int index = -1;
        TBagObject *bag = baggage.Lookup(row.name, index);
        if (row.item.isEmpty()) {
            EXPECT_EQ(bag, nullptr) << row.name.toStdString();
            EXPECT_EQ(index, -1);
            EXPECT_FALSE(baggage.FileExists(row.name));
        } else {
            // The pointer is used on the next line, so the test has to stop here when nothing was
            // found.
            ASSERT_NE(bag, nullptr) << row.name.toStdString();
            EXPECT_EQ(bag->Entries[size_t(index)].Name(), row.item);
            EXPECT_EQ(ReadItem(baggage, row.name), ("v2.bag:" + row.item).toLatin1());
        }
    }
}

TEST_F(BaggageOpen, ExecutableWithSiblingLocationOpensTheBagAndItsSiblings)
{
    // The location -128 holds no offset; it sends the reader to the .bag file with the same base
    // name.
    WriteFile(path("X.EXE"), TBaggageWriter::ExecutableStub(-128));
    bagFile("X.bag", {"ONE", "ALL"});
    bagFile("X.1.bag", {"TWO", "ALL"});
    bagFile("X.a.bag", {"THREE", "ALL"});
    // Shares the folder but not the base name X, so it must stay closed.
    bagFile("Y.1.bag", {"OTHER"});
    EXPECT_TRUE(baggage.HasBaggage(path("X.EXE"), true));
    baggage.Initialize("/BAG=\"" + path("X.EXE") + "\"");
    ASSERT_EQ(baggage.Objects().Count(), 3);
    EXPECT_EQ(servedBy("ONE"), "X.bag");
    EXPECT_EQ(servedBy("TWO"), "X.1.bag");
    EXPECT_EQ(servedBy("THREE"), "X.a.bag");
    EXPECT_EQ(servedBy("OTHER"), "");
    // Later baggages get higher priorities and are searched first.
    EXPECT_NE(servedBy("ALL"), "X.bag");
    // X.bag is opened first, gets the lowest priority and so comes last in the list. The order of
    // the two siblings before it is left open.
    EXPECT_EQ(baggage.Objects()[2]->Location, path("X.bag"));
}

TEST_F(BaggageOpen, AppendedBaggageAtPositiveLocationContinuesInTheBagFile)
{
    TBaggageWriter w;
    // The same value as a sibling location: after the appended baggage, opening goes on to X.bag.
    w.SetContinuation(-128);
    w.AddItem("INSIDE", "appended");
    w.AddItem("SAME", "from exe");
    // The stub starts with location 0, which by itself means no baggage, so BuildAppended has to
    // enter the real offset.
    WriteFile(path("X.EXE"), w.BuildAppended(TBaggageWriter::ExecutableStub(0, 100)));
    bagFile("X.bag", {"OUTSIDE", "SAME"});
    EXPECT_TRUE(baggage.HasBaggage(path("X.EXE"), false));
    EXPECT_TRUE(baggage.IsMarkedExecutable(path("X.EXE")));
    baggage.Open(path("X.EXE"));
    EXPECT_EQ(ReadItem(baggage, "INSIDE"), "appended");
    EXPECT_EQ(ReadItem(baggage, "OUTSIDE"), "X.bag:OUTSIDE");
    // X.bag is opened after the appended baggage, ranks higher and therefore hides its SAME.
    EXPECT_EQ(ReadItem(baggage, "SAME"), "X.bag:SAME");

    // Without the continuation only the executable's baggage opens.
    TBaggage other;
    // The writer keeps its items and only the continuation changes, so Z.bag beside the program
    // must now be ignored.
    w.SetContinuation(0);
    WriteFile(path("Z.exe"), w.BuildAppended(TBaggageWriter::ExecutableStub(0, 64, true)));
    bagFile("Z.bag", {"OUTSIDE"});
    other.Open(path("Z.exe"));
    EXPECT_EQ(other.Objects().Count(), 1);
    EXPECT_EQ(ReadItem(other, "SAME"), "from exe");
}

TEST_F(BaggageOpen, LocationWordsOfExecutables)
{
    // In these rows 0 and -1 give neither a baggage nor a mark, -2 gives the mark alone, and -7
    // and 64 give both. A file that is not an MZ program, or one too short to hold a location,
    // answers false without an error.
    const struct
    {
        QByteArray bytes;
        bool hasBaggage;
        bool marked;
    } rows[] = {
        {TBaggageWriter::ExecutableStub(0), false, false},
        {TBaggageWriter::ExecutableStub(-2), false, true},
        {TBaggageWriter::ExecutableStub(-1), false, false},
        {TBaggageWriter::ExecutableStub(-7), true, true},
        {TBaggageWriter::ExecutableStub(64, 64, true), true, true},
        {QByteArray("\x7F"
                    "ELF") +
             QByteArray(60, '\0'),
         false, false},
        {QByteArray("MZ"), false, false},
    };
    for (const auto &row : rows) {
        // The rows share one path, so an answer remembered by file name would show up as a
        // failure.
        WriteFile(path("P.EXE"), row.bytes);
        EXPECT_EQ(baggage.HasBaggage(path("P.EXE"), false), row.hasBaggage)
            << row.bytes.toHex().left(8).constData();
        EXPECT_EQ(baggage.IsMarkedExecutable(path("P.EXE")), row.marked);
    }
    EXPECT_FALSE(baggage.HasBaggage(path("missing.exe"), false));
    // Location 0 and -2 read the executable's first bytes as the header.
    for (qint32 location : {0, -2}) {
        WriteFile(path("P.EXE"), TBaggageWriter::ExecutableStub(location, 32));
        // 4D 5A is "MZ": the dump shows that the header was read from the start of the program.
        EXPECT_TRUE(ErrorOf([&] {
                        baggage.Open(path("P.EXE"));
                    }).startsWith("Wrong signature!\n\n4D 5A 00 "));
    }
    EXPECT_EQ(baggage.Objects().Count(), 0);
}

TEST_F(BaggageOpen, FailedOpensAddNothingAndKeepEarlierBaggages)
{
    baggage.Open(bagFile("good.bag", {"KEEP"}));
    WriteFile(path("far.exe"), TBaggageWriter::ExecutableStub(5000));
    WriteFile(path("junk.bag"), QByteArray(40, 'j'));
    TBaggageWriter w;
    w.AddItem("BIG", Pattern(100));
    // One byte off the end cuts the item but leaves header and directory whole, so the size check
    // is what fails.
    WriteFile(path("cut.bag"), w.Build().chopped(1));
    WriteFile(path("S.exe"), TBaggageWriter::ExecutableStub(-128));
    WriteFile(path("S.bag"), QByteArray(10, 's'));
    // A failed sibling is reported under its own name, S.bag, not under that of the program. Of
    // the two missing paths, the one without an extension is reported as a folder and the one
    // ending in .bag as a file.
    const struct
    {
        QString location;
        QString message;
    } rows[] = {
        {path("far.exe"),
         QString("Baggage location is beyond stream of \"%1\"!").arg(path("far.exe"))},
        {path("junk.bag"), QString("GetBaggageLocation failed for \"%1\"!").arg(path("junk.bag"))},
        {path("cut.bag"), QString("Baggage header references items beyond actual size for \"%1\"!")
                              .arg(path("cut.bag"))},
        {path("S.exe"), QString("GetBaggageLocation failed for \"%1\"!").arg(path("S.bag"))},
        {path("nofolder"), "Baggage directory does not exist!"},
        {path("missing.bag"),
         QString("TBaggageStream.Create failed (%1)!\r\nCannot open file \"%1\". No such file or "
                 "directory")
             .arg(path("missing.bag"))},
    };
    // The rows run against one object, so a half-added baggage would show in the count and a
    // damaged list in the read of KEEP.
    for (const auto &row : rows) {
        EXPECT_EQ(ErrorOf([&] { baggage.Open(row.location); }), row.message);
        ASSERT_EQ(baggage.Objects().Count(), 1);
        EXPECT_EQ(ReadItem(baggage, "KEEP"), "good.bag:KEEP");
    }
    // With true as second argument HasBaggage also looks into the sibling, and a sibling it cannot
    // read raises an error instead of giving false.
    EXPECT_EQ(ErrorOf([&] { (void)baggage.HasBaggage(path("S.exe"), true); }),
              QString("Could not read baggage location \"%1\"!").arg(path("S.bag")));
}

TEST_F(BaggageOpen, ItemsBeyondTheEndAreReportedInABoxWhenErrorsAreNotRaised)
{
    TBaggageWriter w;
    w.AddItem("BIG", Pattern(100));
    WriteFile(path("cut.bag"), w.Build().chopped(10));
    // Has to exist before Open, which reports the message while it runs.
    MessageRecorder recorder;
    baggage.SetRaiseErrors(false);
    baggage.Open(path("cut.bag"));
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_EQ(recorder.messages[0].caption, "Baggage");
    EXPECT_EQ(recorder.messages[0].text,
              QString("Baggage header references items beyond actual size for \"%1\"!")
                  .arg(path("cut.bag")));
    // The item reads only what the file holds, never beyond it.
    EXPECT_EQ(ReadItem(baggage, "BIG"), Pattern(90));
}

TEST_F(BaggageOpen, DuplicatePriorityCannotBeOpenTogether)
{
    baggage.Open(bagFile("p1.bag", {"A"}, 5));
    EXPECT_EQ(ErrorOf([&] { baggage.Open(bagFile("p2.bag", {"B"}, 5)); }), "Duplicate Entry");
    EXPECT_EQ(baggage.Objects().Count(), 1);
    // Priority 0 takes the number of open baggages; higher priorities are searched first.
    baggage.Open(bagFile("p0.bag", {"A"}));
    // The list runs from high to low priority, so the baggage opened later stands second here.
    EXPECT_EQ(baggage.Objects()[0]->Priority(), 5);
    EXPECT_EQ(baggage.Objects()[1]->Priority(), 1);
    EXPECT_EQ(servedBy("A"), "p1.bag");
}

TEST_F(BaggageOpen, ReferencesAreFollowedOnceEvenInACircle)
{
    TBaggageWriter main;
    main.AddItem("MAIN", "m");
    main.AddReference("PART.BAG");
    main.SaveToFile(path("main.bag"));
    TBaggageWriter part;
    part.AddItem("PART", "p");
    part.AddReference("main.bag");     // points back
    part.SaveToFile(path("part.bag")); // another case on disk than in the entry
    // main.bag leads to part.bag, which leads back to main.bag. A count of 2 shows that the second
    // visit was recognised and the chain ended.
    baggage.Open(path("main.bag"));
    EXPECT_EQ(baggage.Objects().Count(), 2);
    EXPECT_EQ(ReadItem(baggage, "PART"), "p");

    TBaggage noRefs;
    noRefs.SetFollowReferences(false);
    noRefs.Open(path("main.bag"));
    EXPECT_EQ(noRefs.Objects().Count(), 1);
    EXPECT_FALSE(noRefs.FileExists("PART"));
}

TEST_F(BaggageOpen, StreamBaggageIsHeldInMemory)
{
    TBaggageWriter w;
    w.AddItem("MEM", "in memory");
    w.AddItem("SCR", "scrambled", true);
    TMemoryStream source(w.BuildAppended(TBaggageWriter::ExecutableStub(0)));
    // Open must find the baggage from the whole stream, wherever the caller left the position.
    source.SetPosition(17);
    baggage.Open(QString(), &source);
    ASSERT_EQ(baggage.Objects().Count(), 1);
    EXPECT_TRUE(baggage.Objects()[0]->HasKind(bkMemory));
    // Emptying the source shows that the baggage works on its own copy.
    source.Clear();
    EXPECT_EQ(ReadItem(baggage, "MEM"), "in memory");
    // Reading through the baggage removes the scrambling, and the name is matched without case.
    EXPECT_EQ(ReadItem(baggage, "scr"), "scrambled");
    EXPECT_FALSE(baggage.HasKindFile());

    // Without a location the message says "stream" in place of a file name.
    TMemoryStream cut(w.Build().chopped(3));
    EXPECT_EQ(ErrorOf([&] { baggage.Open(QString(), &cut); }),
              "Baggage header references items beyond actual size for stream!");
    TMemoryStream tiny(w.Build().left(13));
    EXPECT_EQ(ErrorOf([&] { baggage.Open(QString(), &tiny); }), "Could not read baggage header!");
    EXPECT_EQ(baggage.Objects().Count(), 1);
}

TEST_F(BaggageOpen, FolderBaggageAnswersLookupsDuringAndAfterItsScan)
{
    QDir(dir.path()).mkdir("course");
    WriteFile(path("course/intro.adb"), "12345");
    // The name without its extension has 13 letters, so its key loses the G. The lookup must still
    // reach the real file.
    WriteFile(path("course/VoiceOverLong.wav"), "wave");
    // Hold the scan until the lookups during the scan are done.
    QSemaphore release;
    // The hook refers to the local semaphore and is static, so it has to be taken away before this
    // test ends.
    TBagReaderThread::SetStartHook([&] { release.acquire(); });
    baggage.Open(path("course"));
    TBagObject *folder = baggage.Objects()[0];
    EXPECT_TRUE(folder->Scanning());
    EXPECT_TRUE(folder->HasKind(bkFolder));
    EXPECT_EQ(folder->FolderPath, path("course") + "/");
    // The scan is still held, so these lookups have to find the files themselves, whatever their
    // case on disk.
    EXPECT_EQ(ReadItem(baggage, "INTRO.ADB"), "12345");
    EXPECT_EQ(ReadItem(baggage, "voiceoverlong.wav"), "wave");
    EXPECT_FALSE(baggage.FileExists("missing.adb"));
    EXPECT_EQ(folder->Entries.size(), 2u); // found on demand
    EXPECT_FALSE(folder->Loaded);
    release.release();
    // The full list may be examined only once the scan has finished. It still has two entries: the
    // scan must not add again what the lookups had found.
    folder->WaitForScan();
    TBagReaderThread::SetStartHook({});
    EXPECT_TRUE(folder->Loaded);
    ASSERT_EQ(folder->Entries.size(), 2u);
    // Entry names are in capitals and cut to twelve, unlike the files on disk.
    EXPECT_EQ(folder->Entries[0].Name(), "INTRO.ADB");
    EXPECT_EQ(folder->Entries[1].Name(), "VOICEOVERLON");
    // A folder item reports the file's real size, not the one noted by the scan.
    WriteFile(path("course/intro.adb"), "1234567");
    // The file grew from 5 to 7 bytes after the scan.
    EXPECT_EQ(baggage.CreateStream("intro.ADB")->Size(), 7);
    EXPECT_TRUE(baggage.FileExists("VoiceOverLong.wav"));
}

TEST_F(BaggageOpen, ClearWhileScanningStopsTheScan)
{
    QDir(dir.path()).mkdir("f");
    WriteFile(path("f/a"), "a");
    QSemaphore release;
    TBagReaderThread::SetStartHook([&] { release.acquire(); });
    baggage.Open(path("f"));
    // Released before Clear, so a Clear that waits for the thread cannot hang on the hook. The
    // scan may be at any point when it is stopped.
    release.release();
    baggage.Clear();
    TBagReaderThread::SetStartHook({});
    EXPECT_EQ(baggage.Objects().Count(), 0);
}

TEST_F(BaggageOpen, CommandLineAndSwitchTexts)
{
    const QString a = bagFile("a.bag", {"A"});
    const QString b = bagFile("b b.bag", {"B"});
    const QString c = bagFile("c.bag", {"C"});
    // The literal is split because E is a hex digit and would otherwise be taken into the \x7F
    // escape.
    WriteFile(path("prog"), QByteArray("\x7F"
                                       "ELF") +
                                QByteArray(60, '\0'));
    int installs = 0;
    baggage.SetMediaHook([&] { ++installs; }, {});
    // The first element is the program itself, which has no baggage. c.bag is named twice, once by
    // a switch in small letters and once by one that does not begin the argument, and neither may
    // count. The path with a space needs its quotes.
    baggage.InitFromCommandLine(false, {path("prog"), "/BAG=" + a, "/bag=" + c, "x/BAG=" + c,
                                        "/BAG='" + b + "'", "/TAGGED"});
    EXPECT_EQ(baggage.Objects().Count(), 2);
    EXPECT_TRUE(baggage.FileExists("A"));
    EXPECT_TRUE(baggage.FileExists("B"));
    EXPECT_FALSE(baggage.FileExists("C"));
    // The hook ran once for each of the two baggages opened.
    EXPECT_EQ(installs, 2);

    TBaggage skipping;
    // With true the switches are skipped and the program's own file is left as the only source.
    skipping.InitFromCommandLine(true, {path("prog"), "/BAG=" + a});
    EXPECT_EQ(skipping.Objects().Count(), 0);
    // The program's own file when it carries a baggage.
    TBaggageWriter w;
    w.AddItem("OWN", "own");
    WriteFile(path("prog.exe"), w.BuildAppended(TBaggageWriter::ExecutableStub(0)));
    skipping.InitFromCommandLine(true, {path("prog.exe"), "/BAG=" + a});
    EXPECT_EQ(ReadItem(skipping, "OWN"), "own");
    EXPECT_FALSE(skipping.FileExists("A"));
}

TEST_F(BaggageOpen, DisableAllAndEnableByName)
{
    baggage.Open(bagFile("one.bag", {"X"}));
    baggage.Open(bagFile("two.bag", {"X"}));
    EXPECT_EQ(servedBy("X"), "two.bag");
    baggage.DisableAll();
    EXPECT_EQ(servedBy("X"), "");
    // Matches by the last path element without case. two.bag would outrank it, so the answer below
    // also shows that two.bag stayed disabled.
    baggage.EnableByName("somewhere/ONE.BAG");
    EXPECT_EQ(servedBy("X"), "one.bag");
    baggage.Clear();
    EXPECT_EQ(baggage.Objects().Count(), 0);
    // With no baggage open, FileExists asks the disk.
    EXPECT_TRUE(baggage.FileExists(path("one.bag")));
    EXPECT_FALSE(baggage.FileExists(path("three.bag")));
}

TEST(BaggageAccessor, IsOneObjectAndUrlsAreRecognised)
{
    TBaggage current;
    // The accessor is pointed at a local object, so it must be reset before that object goes out
    // of scope.
    SetCurrentBaggage(&current);
    EXPECT_EQ(&Baggage(), &Baggage());
    SetCurrentBaggage(nullptr);
    EXPECT_TRUE(TBaggage::IsHttpUrl("HTTPS://host/x.bag"));
    EXPECT_TRUE(TBaggage::IsHttpUrl("http://host"));
    // The test needs the whole scheme: "http" is also how "httpbag" begins.
    EXPECT_FALSE(TBaggage::IsHttpUrl("httpbag://host/x"));
    EXPECT_TRUE(TBaggage::IsHttpBagUrl("HttpBag://host/x"));
    EXPECT_FALSE(TBaggage::IsHttpBagUrl("file:///x"));
}

} // namespace

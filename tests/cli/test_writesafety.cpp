// SPDX-License-Identifier: MIT
// What the writing commands must never do to a user's files: overwrite an input, mix up plans
// of one name, write back a plan read with errors, replace a link, accept damaged data; and
// what their messages say when writing or reading fails.
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "document/treeedits.h"
#include "util/messageservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace apptest;

namespace {
using RunResult = ProgramRun;

QString Tool(const QString &name)
{
    return ProjectProgram(name);
}

RunResult Designer(const QStringList &args)
{
    return RunDesigner(args);
}

// A generated course (course.bag) with plans.zip whose plans name it in their "Baggage" list.
void GenerateCourse(const QString &folder, int plans)
{
    const RunResult gen = GenerateSmallPlans(folder, plans);
    // A failed assertion here returns from this helper only; the calling test carries on with the
    // failure recorded.
    ASSERT_EQ(gen.exitCode, 0) << gen.err.toStdString();
}

// The CRC-32 that zip headers carry, computed bit by bit: the register starts with all bits set,
// takes the low bit first and is inverted at the end.
quint32 Crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= quint8(c);
        // The mask 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Zip numbers are stored low byte first. Bits above the sixteenth are dropped, which Put32 relies
// on for its lower half.
void Put16(QByteArray &out, quint32 v)
{
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
// Writes the lower half first: 0x04034b50 becomes the bytes 50 4b 03 04, the "PK" mark of a local
// header.
void Put32(QByteArray &out, quint32 v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void Put64(QByteArray &out, quint64 v)
{
    Put32(out, quint32(v));
    Put32(out, quint32(v >> 32));
}

// How a hand-made archive is damaged.
struct Damage
{
    bool wrongCrc = false; // central and local header hold a CRC the data does not have
    quint64 zip64Size = 0; // a zip64 extra field claims this size for every entry
};

// A zip archive of stored entries written byte by byte, so that names may repeat and headers
// may lie as damaged or hostile archives do.
QByteArray HandMadeZip(const Entries &entries, const Damage &damage = {})
{
    // One pass fills both buffers: out takes each entry's header and data, central takes the
    // matching directory records, which are appended once all entries are written.
    QByteArray out;
    QByteArray central;
    for (const auto &[name, data] : entries) {
        const QByteArray n = name.toUtf8();
        // Flipping one bit guarantees a value that differs from the true CRC, while the data
        // itself stays intact.
        const quint32 crc = Crc32(data) ^ (damage.wrongCrc ? 1u : 0u);
        // Taken before the header is appended, because the directory record must point at the
        // start of the local header.
        const quint32 offset = quint32(out.size());
        QByteArray extra;
        if (damage.zip64Size) {
            // The extra field has the id 1 and a length of 16, followed by two sizes of eight
            // bytes each, uncompressed and compressed.
            Put16(extra, 1);
            Put16(extra, 16);
            Put64(extra, damage.zip64Size);
            Put64(extra, damage.zip64Size);
        }
        // All ones in the 32-bit field tells a reader to take the size from the zip64 extra field.
        // The data that follows still has its real length, so only the claim is wrong.
        const quint32 size = damage.zip64Size ? 0xFFFFFFFFu : quint32(data.size());
        // Both kinds of header come from one place, so the local header and the directory record
        // of an entry tell the same CRC and sizes. A reader therefore cannot notice the damage by
        // comparing the two.
        const auto header = [&](QByteArray &to, bool local) {
            Put32(to, local ? 0x04034b50 : 0x02014b50);
            // Only a directory record starts with the version that made the entry; a local header
            // goes straight on to the version needed.
            if (!local)
                Put16(to, 45);
            for (quint32 v : {45u, 0u, 0u, 0u, 0u})
                Put16(to, v); // needed, flags, method (stored), time, date
            Put32(to, crc);
            // The compressed and the uncompressed size are equal because entries are stored
            // without compression.
            Put32(to, size);
            Put32(to, size);
            Put16(to, quint32(n.size()));
            Put16(to, quint32(extra.size()));
            if (!local) {
                for (int i = 0; i < 3; ++i)
                    Put16(to, 0); // comment, disk, internal attributes
                // The external attributes, then the offset of the local header; both exist in the
                // directory record only.
                Put32(to, 0);
                Put32(to, offset);
            }
            // The name and the extra field follow the fixed part in this order, with the lengths
            // written above.
            to += n + extra;
        };
        header(out, true);
        out += data;
        header(central, false);
    }
    // Must be read before the directory is appended: it is the position where the directory
    // starts.
    const quint32 centralOffset = quint32(out.size());
    out += central;
    // The end record: two disk numbers, the entry count for this disk and in total, the
    // directory's size and offset, and the length of an empty comment. The counts have 16 bits, so
    // the archive must stay below 65,536 entries.
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, quint32(entries.size()));
    Put16(out, quint32(entries.size()));
    Put32(out, quint32(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

// The scores of a plan's exercises that are not reset, in order, as "80 60".
QByteArray Scores(const QByteArray &plan)
{
    QByteArrayList scores;
    // Works on text, not on parsed elements: an exercise counts only if its tag starts the line,
    // and one without the attribute is skipped.
    for (const QByteArray &line : plan.split('\n')) {
        const qsizetype at = line.indexOf("ContentResultSum=\"");
        if (!line.startsWith("<exercise") || at < 0)
            continue;
        // 18 is the length of ContentResultSum=" with its quote. If the attribute starts at 10,
        // the value starts at 28; with the closing quote at 30 the length is 30 - 10 - 18 = 2, as
        // for "80".
        const QByteArray sum = line.mid(at + 18, line.indexOf('"', at + 18) - at - 18);
        // A sum of 0 stands for a reset exercise, so test plans need scores above zero to be seen
        // here.
        if (sum != "0")
            scores << sum;
    }
    return scores.join(' ');
}
} // namespace

// The command line names only the plans as input. The course is an input because the plans'
// baggage lists name it, so the command has to compare the output with files it learns of while
// reading, and through a link as well as by name.
TEST(WriteSafety, AnOutputOntoAnyFileTheCommandReadsIsRefusedBeforeWriting)
{
    QTemporaryDir dir;
    GenerateCourse(dir.path(), 2);
    const QString course = dir.filePath(QStringLiteral("course.bag"));
    const QString plans = dir.filePath(QStringLiteral("plans.zip"));
    const QString alias = dir.filePath(QStringLiteral("alias.bag"));
    ASSERT_TRUE(QFile::link(course, alias));
    const QByteArray courseBytes = ReadFile(course);
    const QByteArray planBytes = ReadFile(plans);
    // Hidden and system entries are included so that a leftover temporary file with a leading dot,
    // or a dangling link, shows up in the comparison.
    const auto files = [&] {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    };
    const QStringList before = files();
    struct Row
    {
        const char *command;
        QString output; // the course named by the plans, under its name or another one
    };
    for (const Row &row : {Row{"edit", course}, Row{"edit", alias}, Row{"export", course},
                           Row{"export", alias}, Row{"print", course}, Row{"print", alias}}) {
        SCOPED_TRACE(std::string(row.command) + " -o " + row.output.toStdString());
        const QString command = QString::fromLatin1(row.command);
        QStringList args{command, QStringLiteral("-o"), row.output, plans};
        // Only edit is given an operation to carry out; export and print take the plans alone.
        if (command == QLatin1String("edit"))
            args << QStringLiteral("--reset") << QStringLiteral("/");
        const RunResult run = Designer(args);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("It is also an input of the command.")))
            << run.err.toStdString();
        EXPECT_EQ(ReadFile(course), courseBytes);
        EXPECT_EQ(ReadFile(plans), planBytes);
        // Had the output been moved into place, the link would now be an ordinary file, even with
        // the course untouched.
        EXPECT_TRUE(QFileInfo(alias).isSymLink());
    }
    EXPECT_EQ(files(), before); // nothing written beside them
}

TEST(WriteSafety, PlansOfOneEntryNameAreEachSavedIntoTheirOwnEntry)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    const QByteArray anna = LearnerPlan("anna", "", "", "French", {80, 60});
    const QByteArray bob = LearnerPlan("bob", "", "", "French", {90, 70});
    const QByteArray original =
        HandMadeZip({{QStringLiteral("a.xml"), anna}, {QStringLiteral("a.xml"), bob}});
    WriteFile(zip, original);

    // A name held by two entries does not say which plan is meant.
    const RunResult named =
        Designer({QStringLiteral("edit"), zip, QStringLiteral("--plan"), QStringLiteral("a"),
                  QStringLiteral("--reset"), QStringLiteral("500/1000")});
    EXPECT_EQ(named.exitCode, 1);
    // The whole text is compared: entries are counted from 1, and the message promises that
    // nothing was written, which the next check confirms.
    EXPECT_EQ(named.err,
              QStringLiteral("a: the name is held by entries 1, 2 of %1; nothing was written\n")
                  .arg(zip));
    EXPECT_EQ(ReadFile(zip), original);

    // Every plan is written into the entry it came from.
    const RunResult all = Designer(
        {QStringLiteral("edit"), zip, QStringLiteral("--reset"), QStringLiteral("500/1000")});
    // Without --plan both plans are edited. The reset reaches the first exercise of each, so 80 60
    // becomes 60 and 90 70 becomes 70; swapped or merged entries would show in the user name or
    // the score.
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    Entries written = ReadZip(zip);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_TRUE(written[0].second.contains("UserName=\"anna\""));
    EXPECT_EQ(Scores(written[0].second), "60");
    EXPECT_TRUE(written[1].second.contains("UserName=\"bob\""));
    EXPECT_EQ(Scores(written[1].second), "70");

    // The window's save: an edit of the second plan lands in the second entry only.
    WriteFile(zip, original);
    // Declared before the document, so it outlives it and is in place while the document opens,
    // saves and is destroyed.
    const MessageRecorder messages;
    TDesignerDocument doc;
    doc.OpenCommandFiles({zip});
    ASSERT_EQ(doc.Plans().size(), 2u);
    TTreeEditor editor(doc);
    // Resetting the top of the second plan clears both of its scores, hence the empty list at the
    // end.
    ASSERT_TRUE(editor.ResetResults({doc.Plans()[1].top}));
    doc.SavePlanArchive();
    written = ReadZip(zip);
    ASSERT_EQ(written.size(), 2u);
    // Compared byte for byte rather than by score: a plan that was not edited must not even be
    // formatted anew.
    EXPECT_EQ(written[0].second, anna);
    EXPECT_TRUE(written[1].second.contains("UserName=\"bob\""));
    EXPECT_EQ(Scores(written[1].second), "");
}

TEST(WriteSafety, APlanWhoseReadingReportedAnErrorIsNeverWrittenBack)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    // An attribute without quotes: the reader reports the line.
    const QByteArray damaged = LearnerPlan("anna", "", "", "French", {80},
                                           QStringLiteral(">\n<folder Name=Kept ID=\"600\">"
                                                          "<exercise ID=\"2000\"/></folder"));
    // The sound plan shares the archive with the damaged one, to show that the error holds back
    // one entry and not the whole archive.
    const Entries entries{{QStringLiteral("a.xml"), damaged},
                          {QStringLiteral("b.xml"), LearnerPlan("bob", "", "", "French", {90})}};
    struct Row
    {
        QStringList plans;
        int exitCode;
        bool bWritten;
    };
    // With no plan named, b is written but the exit code is still 1 because a was left out. With a
    // alone nothing is written, and with b alone the command succeeds although a is damaged.
    for (const Row &row : {Row{{}, 1, true}, Row{{QStringLiteral("a")}, 1, false},
                           Row{{QStringLiteral("b")}, 0, true}}) {
        SCOPED_TRACE(row.plans.join(QLatin1Char(',')).toStdString());
        WriteZip(zip, entries);
        // Each row starts without the backup that the row before may have left.
        QFile::remove(zip + QStringLiteral(".bak"));
        const QByteArray original = ReadFile(zip);
        const QByteArray rawA = RawEntry(zip, QStringLiteral("a.xml"));
        QStringList args{QStringLiteral("edit"), zip};
        for (const QString &plan : row.plans)
            args << QStringLiteral("--plan") << plan;
        args << QStringLiteral("--reset") << QStringLiteral("500");
        const RunResult run = Designer(args);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err.toStdString();
        // Expected in every row, also when only b is chosen: the damaged plan is read and reported
        // whichever plan is edited.
        EXPECT_TRUE(run.err.contains(QStringLiteral("Illegal property string")));
        // The notice about the entry left alone must appear exactly in the rows that ask for a to
        // be edited, which are those with exit code 1.
        EXPECT_EQ(run.err.contains(
                      QStringLiteral("a: reading it reported an error; its entry is left as it "
                                     "was\n")),
                  row.exitCode == 1)
            << run.err.toStdString();
        EXPECT_EQ(RawEntry(zip, QStringLiteral("a.xml")), rawA);
        // Tells whether the archive as a whole changed; the entry of a is checked separately
        // above.
        EXPECT_EQ(ReadFile(zip) != original, row.bWritten);
    }

    // The window: the plan is read-only with the reason, and saving leaves its entry alone.
    WriteZip(zip, entries);
    const QByteArray rawA = RawEntry(zip, QStringLiteral("a.xml"));
    const MessageRecorder messages;
    TDesignerDocument doc;
    doc.OpenCommandFiles({zip});
    ASSERT_EQ(doc.Plans().size(), 2u);
    EXPECT_TRUE(
        doc.PlanFiles().ReadOnlyReason(doc.Plans()[0].top).contains("Illegal property string"));
    EXPECT_EQ(doc.PlanFiles().ReadOnlyReason(doc.Plans()[1].top), QString());
    TTreeEditor editor(doc);
    // The refusal comes at the edit, before any save, so the user does not make changes that could
    // not be kept.
    EXPECT_FALSE(editor.ResetResults({doc.Plans()[0].top}));
    ASSERT_TRUE(editor.ResetResults({doc.Plans()[1].top}));
    doc.SavePlanArchive();
    EXPECT_EQ(RawEntry(zip, QStringLiteral("a.xml")), rawA);
    // The score of 90 was reset and saved, so the read-only plan beside it did not block the save.
    EXPECT_EQ(Scores(ReadZip(zip)[1].second), "");
}

// The archive is replaced where it really lies. Writing to the link's own path would leave the
// user with a separate copy and an outdated file in the store.
TEST(WriteSafety, EditingThroughASymbolicLinkReplacesItsTarget)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("store"));
    const QString target = dir.filePath(QStringLiteral("store/plans.zip"));
    const QString link = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(target, TwoFrenchLearners());
    const QByteArray original = ReadFile(target);
    ASSERT_TRUE(QFile::link(target, link));
    const RunResult run =
        Designer({QStringLiteral("edit"), link, QStringLiteral("--reset"), QStringLiteral("500")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    EXPECT_NE(ReadFile(target), original);
    EXPECT_EQ(Scores(ReadZip(target)[0].second), "");
    // The backup belongs beside the real file and holds its former bytes; none may appear beside
    // the link.
    EXPECT_EQ(ReadFile(target + QStringLiteral(".bak")), original);
    EXPECT_FALSE(QFileInfo::exists(link + QStringLiteral(".bak")));
}

TEST(WriteSafety, AnEmptyOutputNameIsBadUsage)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(zip, TwoFrenchLearners());
    const QByteArray original = ReadFile(zip);
    for (const char *command : {"edit", "export", "print"}) {
        SCOPED_TRACE(command);
        // The null string reaches the program as an empty argument after -o, not as a missing one.
        QStringList args{QString::fromLatin1(command), zip, QStringLiteral("-o"), QString()};
        if (QLatin1String(command) == QLatin1String("edit"))
            args << QStringLiteral("--reset") << QStringLiteral("500");
        // Exit code 2 marks bad usage, as opposed to 1 for a command that started and failed. For
        // edit, taking the empty name as no -o at all would mean changing the input in place.
        EXPECT_EQ(Designer(args).exitCode, 2);
        EXPECT_EQ(ReadFile(zip), original);
        EXPECT_FALSE(QFileInfo::exists(zip + QStringLiteral(".bak")));
    }
}

// A damaged archive is refused by every command that reads its plans, with a message that says
// what is wrong, and nothing is written.
TEST(WriteSafety, DamagedEntriesAreReadErrorsThatSayWhatIsWrong)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    const QString out = dir.filePath(QStringLiteral("out"));
    const Entries entries{{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80})}};
    struct Row
    {
        Damage damage;
        QString reason;
    };
    // The second size is 2^64 - 1 - 255 = 18446744073709551360. It is not zero, so HandMadeZip
    // adds the zip64 field, and the number must reach the message without wrapping or turning
    // negative.
    for (const Row &row : {Row{{true, 0}, QStringLiteral("a.xml: CRC error")},
                           Row{{false, ~quint64(0) - 255},
                               QStringLiteral("a.xml: the entry claims 18446744073709551360 "
                                              "bytes, more than any file can hold")}}) {
        const QByteArray original = HandMadeZip(entries, row.damage);
        // "edit-o" is a label of this test and not a command: it stands for edit with a separate
        // output, while plain edit works in place.
        for (const char *command : {"edit", "edit-o", "export", "print"}) {
            SCOPED_TRACE(std::string(command) + ": " + row.reason.toStdString());
            WriteFile(zip, original);
            const QString name = QString::fromLatin1(command);
            // Cuts the label back to the command: "edit-o" gives its first four characters, and
            // names without a hyphen are used whole.
            QStringList args{name.left(name.indexOf(QLatin1Char('-')) < 0 ? name.size() : 4), zip};
            if (name != QLatin1String("edit"))
                args << QStringLiteral("-o") << out;
            if (name.startsWith(QLatin1String("edit")))
                args << QStringLiteral("--reset") << QStringLiteral("500");
            const RunResult run = Designer(args);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.err.contains(
                QStringLiteral("Cannot read archive \"%1\": %2").arg(zip, row.reason)))
                << run.err.toStdString();
            // "No error" is what libzip says when no error code is set, so it would mean that the
            // reason was lost on the way to the message.
            EXPECT_FALSE(run.err.contains(QStringLiteral("No error")));
            EXPECT_EQ(ReadFile(zip), original);
            // Neither an output nor a backup may exist, so the failure has to be found before the
            // first write.
            EXPECT_FALSE(QFileInfo::exists(out));
            EXPECT_FALSE(QFileInfo::exists(zip + QStringLiteral(".bak")));
        }
    }
}

namespace {
// A small file system of its own, mounted for the test and gone with it.
class SmallFileSystem
{
public:
    explicit SmallFileSystem(const QString &path) : m_path(QFile::encodeName(path))
    {
        // Mounting can fail, for lack of rights for example. The object then stays usable,
        // Mounted() tells the caller, and the destructor leaves the path alone.
        m_mounted = ::mount("tmpfs", m_path.constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallFileSystem()
    {
        // A detaching unmount succeeds even while something still uses the file system, so the
        // folder can be removed afterwards.
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }

private:
    QByteArray m_path;
    bool m_mounted = false;
};
} // namespace

TEST(WriteSafety, AFullDiskIsReportedWithTheSystemsText)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system takes root";
    QTemporaryDir dir;
    // Forty plans make the edited archive and the exported table larger than the room left below.
    GenerateCourse(dir.path(), 40);
    const QString full = dir.filePath(QStringLiteral("full"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("full")));
    // Declared after dir, so it is unmounted before the temporary folder is deleted.
    const SmallFileSystem fs(full);
    if (!fs.Mounted())
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    // 8 KiB are left: every output below is larger.
    WriteFile(full + QStringLiteral("/fill"), QByteArray(56 * 1024, 'x'));
    const QString course = dir.filePath(QStringLiteral("course.bag"));
    const QString plans = dir.filePath(QStringLiteral("plans.zip"));
    struct Row
    {
        const char *program;
        QStringList args;
    };
    // Three programs and five ways of writing: a new archive, a table, a packed bag, an extracted
    // item and a generated course. The last two are given the full folder itself and choose the
    // file names in it.
    const Row rows[] = {
        {"korvata-designer",
         {QStringLiteral("edit"), plans, QStringLiteral("-o"), full + QStringLiteral("/out.zip"),
          QStringLiteral("--reset"), QStringLiteral("/")}},
        {"korvata-designer",
         {QStringLiteral("export"), QStringLiteral("-o"), full + QStringLiteral("/out.csv"),
          plans}},
        {"korvata-bag", {QStringLiteral("pack"), full + QStringLiteral("/out.bag"), plans}},
        {"korvata-bag",
         {QStringLiteral("extract"), course, QStringLiteral("_DCT.ADB"), QStringLiteral("-o"),
          full}},
        {"korvata-gen",
         {QStringLiteral("--preset"), QStringLiteral("small"), QStringLiteral("--out"), full}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.program) + " " + row.args.first().toStdString());
        const RunResult run = RunProgram(Tool(QString::fromLatin1(row.program)), row.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("No space left on device")))
            << run.err.toStdString();
        // Qt's text for a device without a recorded error; seeing it would mean that the system's
        // reason was dropped.
        EXPECT_FALSE(run.err.contains(QStringLiteral("Unknown error")));
        // A failed run must remove its partial file. Otherwise the rows that follow would find
        // less room than they expect and fail for another reason.
        EXPECT_EQ(QDir(full).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{QStringLiteral("fill")});
    }
}

// An output that is a read-only file is refused and kept byte for byte by the commands that
// write their file in the background (the table, the gradebook, the archive), also when the
// command runs as the superuser, whom the file's mode does not stop.
TEST(WriteSafety, AReadOnlyOutputIsKeptAsItIs)
{
    QTemporaryDir dir;
    GenerateCourse(dir.path(), 4);
    const QString plans = dir.filePath(QStringLiteral("plans.zip"));
    const QString kept = dir.filePath(QStringLiteral("kept"));
    const QByteArray before("the user's own file\n");
    // The three rows cover the table, the gradebook and the archive, each aimed at the same
    // existing file.
    const QStringList rows[] = {
        {QStringLiteral("export"), QStringLiteral("-o"), kept, plans},
        {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("moodle"),
         QStringLiteral("-o"), kept, plans},
        {QStringLiteral("edit"), plans, QStringLiteral("-o"), kept, QStringLiteral("--reset"),
         QStringLiteral("/")},
    };
    for (const QStringList &args : rows) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        // Removing the file first gives every row a new one with known content and mode.
        QFile::remove(kept);
        WriteFile(kept, before);
        ASSERT_TRUE(QFile::setPermissions(kept, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                    QFileDevice::ReadOther));
        const RunResult run = Designer(args);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        // For the superuser the system would let the write through, so this text can then come
        // only from the program looking at the mode itself.
        EXPECT_TRUE(run.err.contains(QStringLiteral("Permission denied"))) << run.err.toStdString();
        EXPECT_EQ(ReadFile(kept), before);
        QFile::setPermissions(kept, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

TEST(WriteSafety, MessagesCutLongQuotedInput)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    // A course name of 100,000 characters that cannot be opened, and an illegal line as long.
    const QByteArray name(100000, 'n');
    // Long, yet well below the 1048576 bytes of the line limit's usual value, so the line is
    // reported for its content and not refused for its length.
    const QByteArray line = "<folder Name=\"" + QByteArray(100000, 'f') + "\"><exercise ID=\"1\"/>";
    // The second plan names no course, so its only long text is the line; the first plan has both
    // a long name and a long line.
    WriteZip(
        zip,
        {{QStringLiteral("a.xml"),
          PlanXml(
              QStringLiteral("UserName=\"anna\" Baggage=\"%1.bag\"").arg(QString::fromLatin1(name)),
              {QStringLiteral("<course Name=\"French\">"), QString::fromLatin1(line),
               QStringLiteral("</course>")})},
         {QStringLiteral("b.xml"),
          PlanXml(QStringLiteral("UserName=\"bob\""),
                  {QStringLiteral("<course Name=\"French\">"), QString::fromLatin1(line),
                   QStringLiteral("</course>")})}});
    const RunResult run = Designer({QStringLiteral("export"), zip});
    EXPECT_EQ(run.exitCode, 1);
    // Quoted in full, a single one of these texts would already take 100,000 characters.
    EXPECT_LT(run.err.size(), 8000) << run.err.left(2000).toStdString();
    // The mark of a cut: an ellipsis, followed by a remark in parentheses.
    EXPECT_TRUE(run.err.contains(QStringLiteral("\u2026 (")));
    // Shorter runs of the letter are allowed, since a cut message still shows part of the text;
    // 400 in a row would be too many.
    EXPECT_FALSE(run.err.contains(QString::fromLatin1(QByteArray(400, 'n'))));
    EXPECT_FALSE(run.err.contains(QString::fromLatin1(QByteArray(400, 'f'))));
}

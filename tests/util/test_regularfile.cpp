// SPDX-License-Identifier: MIT
#include "util/atomicfile.h"
#include "util/errors.h"
#include "util/qtprinters.h"
#include "util/regularfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs fn and returns the message of the Exception it throws, or an empty string if it returns
// normally, so comparing with QString() asserts success. Exceptions of other types pass through
// and fail the test.
template<class Fn> QString MessageOf(Fn fn)
{
    try {
        fn();
    } catch (const Exception &e) {
        return e.message();
    }
    return {};
}

class RegularFile : public ::testing::Test
{
protected:
    // Tests below compare the folder's entries with fixed counts or names, so an entry added here
    // changes what they must expect.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        write("plain", "old");
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
        ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // The QFile destructor closes the file, so the bytes are on hand for other readers once this
    // returns. A failed assertion leaves only this helper, not the calling test.
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The marker text tells a file that cannot be opened from one that is empty.
    QByteArray read(const QString &name)
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir dir;
};

// A FIFO without a writer must not block: the test would hang here.
TEST_F(RegularFile, ReadersTakeRegularFilesOnly)
{
    // Each row pairs a path with the reason expected at the end of the message. "plain/x" uses a
    // regular file as a folder, which the system reports differently from a missing name.
    const QList<QPair<QString, QString>> rows = {
        {path("sub"), "Is a directory"},
        {path("fifo"), "Is a FIFO, not a regular file"},
        {"/dev/zero", "Is a device, not a regular file"},
        {path("missing"), "No such file or directory"},
        {path("plain/x"), "Not a directory"},
    };
    for (const auto &[name, reason] : rows) {
        QFile file;
        EXPECT_EQ(MessageOf([&] { OpenRegularFile(file, name); }),
                  QStringLiteral("Cannot open file \"%1\". %2").arg(name, reason));
        // The caller's QFile must be closed again after a refusal, also where the path could be
        // opened before its type was known.
        EXPECT_FALSE(file.isOpen());
    }
    QFile file;
    OpenRegularFile(file, path("plain"));
    EXPECT_EQ(file.readAll(), "old");
}

TEST_F(RegularFile, SameFileSeesThroughLinksAndSpellings)
{
    // A hard link is a second name for the same inode, so comparing path texts, even resolved
    // ones, could not detect it.
    ASSERT_EQ(::link(QFile::encodeName(path("plain")), QFile::encodeName(path("hard"))), 0);
    ASSERT_TRUE(QFile::link(path("plain"), path("soft")));
    EXPECT_TRUE(IsSameFile(path("plain"), path("sub/../plain")));
    EXPECT_TRUE(IsSameFile(path("plain"), path("hard")));
    EXPECT_TRUE(IsSameFile(path("soft"), path("plain")));
    // The content equals that of "plain", which shows that identity is tested and not equal bytes.
    write("other", "old");
    EXPECT_FALSE(IsSameFile(path("plain"), path("other")));
    // A missing path is not even the same as itself, since there is no file to identify.
    EXPECT_FALSE(IsSameFile(path("missing"), path("missing")));

    EXPECT_EQ(MessageOf([&] {
                  // The output clashes with the second input through the hard link; the missing
                  // first input "x" neither matches nor stops the check.
                  CheckOutputFile(path("hard"), {path("x"), path("plain")});
              }),
              QStringLiteral("Cannot create file \"%1\". It is also an input of the command.")
                  .arg(path("hard")));
    EXPECT_EQ(MessageOf([] { CheckOutputFile("/dev/full"); }),
              "Cannot create file \"/dev/full\". Is a device, not a regular file");
    // An output that does not exist yet is accepted.
    EXPECT_EQ(MessageOf([&] { CheckOutputFile(path("new"), {path("plain")}); }), QString());
}

TEST_F(RegularFile, SaveFilesReplacesAllOrNothing)
{
    write("b", "old b");
    // The second output cannot be created: the first keeps its old content.
    EXPECT_EQ(MessageOf([&] {
                  SaveFiles({{path("b"), "new b"}, {path("none/c"), "c"}});
              }).left(32),
              QStringLiteral("Cannot create file \"%1\"").arg(path("none/c")).left(32));
    EXPECT_EQ(read("b"), "old b");
    EXPECT_EQ(MessageOf([&] {
                  // Here the folder exists but the target has the wrong type; "b" comes first in
                  // the list and must still be untouched.
                  SaveFiles({{path("b"), "new b"}, {path("fifo"), "c"}});
              }),
              QStringLiteral("Cannot create file \"%1\". Is a FIFO, not a regular file")
                  .arg(path("fifo")));
    EXPECT_EQ(read("b"), "old b");
    SaveFiles({{path("b"), "new b"}, {path("c"), "new c"}});
    EXPECT_EQ(read("b"), "new b");
    EXPECT_EQ(read("c"), "new c");
    // Nothing but the outputs and the fixture's files is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 4);
}

// Saving keeps the mode of the file replaced, gives a new file the usual mode, writes through
// a symbolic link into its target, and leaves no temporary file after a cancel or a failure.
TEST_F(RegularFile, SavedFilesKeepModesAndLinks)
{
    // A fixed umask makes the mode of a new file predictable: 0666 without 022 is 0644. It is
    // process-wide, so the old one is put back at the end.
    const mode_t mask = ::umask(022);
    // Uses lstat so that a symbolic link reports its own type instead of its target's. A failed
    // call gives 0, which matches none of the expected modes.
    const auto modeOf = [this](const char *name) {
        struct stat st
        {
        };
        return ::lstat(QFile::encodeName(path(QString::fromLatin1(name))).constData(), &st) == 0
                   ? st.st_mode
                   : mode_t(0);
    };
    // 0640 differs from the 0644 a new file gets here, so keeping it proves that the mode was
    // carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(path("plain")).constData(), 0640), 0);
    SaveFile(path("plain"), "new");
    EXPECT_EQ(modeOf("plain") & 07777, mode_t(0640));
    SaveFile(path("fresh"), "fresh");
    EXPECT_EQ(modeOf("fresh") & 07777, mode_t(0644));
    ASSERT_TRUE(QFile::link(path("plain"), path("link")));
    SaveFile(path("link"), "through the link");
    EXPECT_TRUE(S_ISLNK(modeOf("link")));
    EXPECT_EQ(read("plain"), "through the link");
    EXPECT_EQ(
        MessageOf([&] { SaveFile(path("none/x"), "x"); }),
        QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(path("none/x")));
    // A read-only file is kept as it is, also for the superuser, whom its mode does not stop.
    write("kept", "kept");
    ASSERT_EQ(::chmod(QFile::encodeName(path("kept")).constData(), 0444), 0);
    EXPECT_EQ(MessageOf([&] { SaveFile(path("kept"), "new"); }),
              QStringLiteral("Cannot create file \"%1\". Permission denied").arg(path("kept")));
    EXPECT_EQ(read("kept"), "kept");
    EXPECT_EQ(modeOf("kept") & 07777, mode_t(0444));
    ASSERT_EQ(::chmod(QFile::encodeName(path("kept")).constData(), 0644), 0);
    // Removed so that the closing list of names holds only what the saves and the fixture left.
    ASSERT_TRUE(QFile::remove(path("kept")));
    {
        // The object goes out of scope with data written but never put in place, so its destructor
        // has to drop the temporary file and leave "plain" alone.
        TAtomicFile unfinished(path("plain"));
        ASSERT_TRUE(unfinished.Open());
        ASSERT_TRUE(unfinished.Write("lost", 4));
    }
    EXPECT_EQ(read("plain"), "through the link");
    ::umask(mask);
    // Hidden entries are included so that a leftover temporary file with a leading dot would show,
    // and System brings in the FIFO. The folder "sub" is not listed because no directory filter is
    // given.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
              (QStringList{"fifo", "fresh", "link", "plain"}));
}

} // namespace

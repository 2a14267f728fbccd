// SPDX-License-Identifier: MIT
#include "util/folders.h"
#include "util/qtprinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Points the data and temporary locations at fresh folders for one test.
class FoldersTest : public ::testing::Test
{
protected:
    // Both variables are saved before they are overwritten, and the assertion on the temporary
    // folders comes first, because an invalid QTemporaryDir has no usable path to export.
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid() && m_temp.isValid());
        m_oldData = qgetenv("XDG_DATA_HOME");
        m_oldTemp = qgetenv("TMPDIR");
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
        qputenv("TMPDIR", m_temp.path().toLocal8Bit());
    }
    void TearDown() override
    {
        restore("XDG_DATA_HOME", m_oldData);
        restore("TMPDIR", m_oldTemp);
    }
    static void restore(const char *name, const QByteArray &value)
    {
        // qgetenv gives a null array for an unset variable but an empty, non-null one for a
        // variable set to nothing, so isNull() rather than isEmpty() brings back the exact earlier
        // state.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Canonical paths resolve symbolic links, so comparisons still hold where the temporary folder
    // is itself reached through a link.
    QString data() const { return QDir(m_data.path()).canonicalPath(); }
    QString temp() const { return QDir(m_temp.path()).canonicalPath(); }

    QTemporaryDir m_data;
    QTemporaryDir m_temp;
    QByteArray m_oldData;
    QByteArray m_oldTemp;
};

} // namespace

TEST(DecodePercentEscapes, ValidEscapesOnly)
{
    // An escape needs two hex digits, otherwise its percent sign stays: "%41%4" gives "A" and
    // keeps "%4", while "%%41" keeps the first sign and decodes the rest. Decoded text is not
    // scanned again, so "%252" stops at "%2". Bytes follow Windows-1252, where 80 is the euro
    // sign; 81 is unassigned there and becomes U+0081.
    const QList<QPair<const char *, QString>> rows = {
        {"%41%4", "A%4"},     {"%zz", "%zz"},    {"%%41", "%A"},
        {"%252", "%2"},       {"100%", "100%"},  {"%4", "%4"},
        {"%80", "\u20AC"},    {"%e9", "\u00E9"}, {"%81", QString(QChar(0x81))},
        {"a%20b%2", "a b%2"},
    };
    for (const auto &[text, expected] : rows)
        EXPECT_EQ(DecodePercentEscapes(QString::fromLatin1(text)), expected) << text;
}

TEST(SelectMobileDrive, FirstVolumeLabelledMobile)
{
    EXPECT_EQ(SelectMobileDrive({}), QString());
    EXPECT_EQ(SelectMobileDrive({{"/", "root"}, {"/media/a", "Data"}}), QString());
    // Labels match without regard to case and list order decides: "MOBILE" on /media/m wins over
    // the later "Mobile" on /media/n. The result gains a closing slash.
    EXPECT_EQ(
        SelectMobileDrive({{"/media/x", "Backup"}, {"/media/m", "MOBILE"}, {"/media/n", "Mobile"}}),
        QStringLiteral("/media/m/"));
    // A root that already ends in a slash does not get a second one.
    EXPECT_EQ(SelectMobileDrive({{"/media/m/", "mobile"}}), QStringLiteral("/media/m/"));
}

TEST_F(FoldersTest, FoldersFollowTheDataLocation)
{
    const QString base = AppDataFolder();
    EXPECT_EQ(QDir(base).canonicalPath(), data());
    EXPECT_EQ(MakerFolder(), base + QStringLiteral("/Brightfold"));
    EXPECT_EQ(LauncherFolder(), base + QStringLiteral("/Brightfold/Launcher"));
    EXPECT_EQ(AppCacheFolder(), base + QStringLiteral("/Brightfold/tarnlms"));
    // The same folder as AppCacheFolder(), but this function ends its result with a slash, which
    // matters to callers that append a file name.
    EXPECT_EQ(AppDataSubfolder(QStringLiteral("Brightfold"), QStringLiteral("tarnlms")),
              base + QStringLiteral("/Brightfold/tarnlms/"));
    EXPECT_EQ(SystemDriveCacheFolder(), QStringLiteral("/var/tmp/tarnlms/"));
    EXPECT_EQ(QDir(TempFolder()).canonicalPath(), temp());
    EXPECT_FALSE(TempFolder().endsWith(QLatin1Char('/')));
    EXPECT_EQ(ProgramsFolder(), base + QStringLiteral("/applications"));
    EXPECT_EQ(ProgramFolder(), QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
}

TEST_F(FoldersTest, ExpandPlaceholdersReplacesEveryPlaceholderWithoutCase)
{
    const QString tmp = TempFolder();
    // Quotes are added around what follows the first "=" only if it holds a blank and is not
    // quoted yet: "K=v=w x" becomes K="v=w x", whereas "a b" has no "=" and stays bare. Percent
    // escapes are decoded before placeholders are looked up, so "%3CTempDir%3E" expands too.
    const QList<QPair<QString, QString>> rows = {
        {"<tempdir>/a;<TEMPDIR>/b", tmp + "/a;" + tmp + "/b"},
        {"<AppDir>|<LaunchDir>|<AppTarnLmsDir>|<TarnLmsDir>",
         MakerFolder() + "|" + LauncherFolder() + "|" + AppCacheFolder() + "|/var/tmp/tarnlms/"},
        {"<SameDir>/player", ProgramFolder() + "/player"},
        {"<ProgDir>", ProgramsFolder()},
        {"%3CTempDir%3E", tmp},
        {"<MobileDir>", MobileDrive()},
        {"X=<TempDir>\\a b", "X=\"" + tmp + "\\a b\""},
        {"X=\"<TempDir> b\"", "X=\"" + tmp + " b\""},
        {"X=<TempDir>", "X=" + tmp},
        {"a b", "a b"},
        {"K=v=w x", "K=\"v=w x\""},
    };
    for (const auto &[text, expected] : rows)
        EXPECT_EQ(ExpandPlaceholders(text), expected) << text;
}

TEST(PrivateFolder, OnlyAFolderOfThisUserClosedToOthersIsPrivate)
{
    QTemporaryDir dir;
    // mkdir filters the mode through the umask, so chmod follows to set the exact bits; with a
    // umask of 022, 0777 would otherwise become 0755.
    const auto made = [&](const char *name, mode_t mode) {
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_EQ(::mkdir(QFile::encodeName(path).constData(), mode), 0);
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    };
    const QString closed = made("closed", 0700);
    const QString linked = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(closed, linked));
    QFile file(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    struct Case
    {
        QString path;
        bool isPrivate;
    };
    // Group access alone (0770) or mere reading by others (0755) is enough to fail. The link fails
    // although its target is the private folder, so the path itself is judged and not what it
    // leads to.
    std::vector<Case> cases = {{closed, true},
                               {made("open", 0777), false},
                               {made("readable", 0755), false},
                               {made("group", 0770), false},
                               {linked, false},
                               {file.fileName(), false},
                               {dir.filePath(QStringLiteral("missing")), false},
                               {QString(), false}};
    // A folder of another user, with the mode a runtime folder has.
    if (::geteuid() == 0) {
        // Changing the owner needs root, hence the condition. Mode 0700 makes ownership the only
        // difference from the folder that passes.
        const QString foreign = made("foreign", 0700);
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        cases.push_back({foreign, false});
    }
    for (const Case &c : cases)
        EXPECT_EQ(IsPrivateFolder(c.path), c.isPrivate) << c.path.toStdString();
    // This test process's runtime folder is a private one.
    EXPECT_EQ(PrivateRuntimeFolder(), qEnvironmentVariable("XDG_RUNTIME_DIR"));
}

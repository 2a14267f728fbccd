// SPDX-License-Identifier: MIT
// The print command writes each finished plan's rows below its top ahead and prints them from
// there: the real program's report shows the same texts and the same pages as when it prints
// the whole tree it read ("Print/SpoolRows" false), whatever the options, worker threads and
// kinds of plans.
#include "support/planfixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs program in an environment whose settings folder holds ini.
ToolRun runWith(const QString &program, const QStringList &args, const QString &config = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!config.isEmpty())
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    ToolRun r;
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The pages of a PDF as small grey pictures.
std::vector<QImage> pagePictures(const QString &pdf, const QString &prefix)
{
    const ToolRun r =
        runWith(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-gray"), pdf, prefix});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QFileInfo info(prefix);
    QStringList names =
        QDir(info.path())
            .entryList({info.fileName() + QStringLiteral("-*.pgm")}, QDir::Files, QDir::Name);
    std::vector<QImage> pages;
    for (const QString &name : names) {
        const QString path = info.path() + QLatin1Char('/') + name;
        pages.emplace_back(path);
        QFile::remove(path);
    }
    return pages;
}

// Plans that keep their nodes in the tree (a nested course, a plan without nodes, a plan whose
// nodes are all hidden) and a plan whose rows fill more than one block of the spool, among
// generated plans, so that spooled plans and plans printed from the tree alternate.
Entries mixedPlans(const QString &generated)
{
    Entries entries = ReadZip(generated);
    QStringList large{QStringLiteral("<course Name=\"Generated course\" ID=\"1\">"),
                      QStringLiteral("<folder ID=\"600000\">")};
    for (int i = 0; i < 1600; ++i)
        large << QStringLiteral("<exercise ID=\"%1\" ContentAvailableCount=\"1\" "
                                "ContentResultCount=\"1\" ContentResultSum=\"%2\"/>")
                     .arg(200000 + i % 200)
                     .arg(i % 101);
    large << QStringLiteral("</folder>") << QStringLiteral("</course>");
    const Entries special = {
        {QStringLiteral("nested.xml"),
         PlanXml(QStringLiteral("Baggage=\"course.bag\" UserName=\"nina\""),
                 {QStringLiteral("<course Name=\"Generated course\" ID=\"1\">"),
                  QStringLiteral("<course Name=\"Inner\" ID=\"7\"/>"),
                  QStringLiteral("</course>")})},
        {QStringLiteral("empty.xml"),
         PlanXml(QStringLiteral("Baggage=\"course.bag\" UserName=\"emil\""),
                 {QStringLiteral("<course Name=\"Generated course\" ID=\"1\"/>")})},
        {QStringLiteral("large.xml"),
         PlanXml(QStringLiteral("Baggage=\"course.bag\" UserName=\"large\" FirstName=\"L\" "
                                "LastName=\"G\""),
                 large)},
        {QStringLiteral("hidden.xml"),
         PlanXml(QStringLiteral("Baggage=\"course.bag\" UserName=\"hugo\""),
                 {QStringLiteral("<course Name=\"Generated course\" ID=\"1\">"),
                  QStringLiteral("<folder ID=\"600000\" Hidden=\"True\">"),
                  QStringLiteral("<exercise ID=\"200027\"/>"), QStringLiteral("</folder>"),
                  QStringLiteral("</course>")})}};
    entries.insert(entries.begin() + 1, special[0]);
    entries.insert(entries.begin() + qsizetype(entries.size() / 2), special[1]);
    entries.insert(entries.begin() + qsizetype(entries.size() / 2) + 2, special[2]);
    entries.push_back(special[3]);
    return entries;
}
} // namespace

TEST(PrintSpool, ReportShowsWhatPrintingTheWholeTreeShows)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const ProgramRun gen = GenerateSmallPlans(folder, 12);
    ASSERT_EQ(gen.exitCode, 0) << gen.err.toStdString();
    const QString zip = dir.filePath(QStringLiteral("mixed.zip"));
    WriteZip(zip, mixedPlans(dir.filePath(QStringLiteral("plans.zip"))));

    const QString whole =
        SettingsFolder(folder, QStringLiteral("whole"), "[Print]\nSpoolRows=false\n");
    // On the reading thread alone, and with workers.
    const QString alone =
        SettingsFolder(folder, QStringLiteral("alone"), "[Export]\nWorkerThreads=0\n");
    const QString workers =
        SettingsFolder(folder, QStringLiteral("workers"), "[Export]\nWorkerThreads=3\n");
    const QStringList cases[] = {
        {},
        {QStringLiteral("--group"), QStringLiteral("users")},
        {QStringLiteral("--group"), QStringLiteral("courses")},
        {QStringLiteral("--page-size"), QStringLiteral("Letter"), QStringLiteral("--landscape")},
        {QStringLiteral("--no-fit"), QStringLiteral("--group"), QStringLiteral("users")},
        {QStringLiteral("--selected"), QStringLiteral("600000")},
    };
    for (const QStringList &options : cases) {
        const std::string what = options.join(QLatin1Char(' ')).toStdString();
        auto print = [&](const QString &config, const QString &name) {
            const QString pdf = dir.filePath(name + QStringLiteral(".pdf"));
            const ToolRun r = runWith(DesignerProgram(),
                                      QStringList{QStringLiteral("print")} + options +
                                          QStringList{QStringLiteral("-o"), pdf, zip},
                                      config);
            EXPECT_EQ(r.exitCode, 0) << what << ' ' << r.err.toStdString();
            const ToolRun text = runWith(QStringLiteral("pdftotext"),
                                         {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            EXPECT_EQ(text.exitCode, 0);
            return std::make_pair(text.out, pagePictures(pdf, dir.filePath(name)));
        };
        const auto [wholeText, wholePages] = print(whole, QStringLiteral("whole"));
        // Not a stub: every plan's rows on many pages, or the chosen node of every plan.
        const bool selected = options.contains(QStringLiteral("--selected"));
        EXPECT_GT(wholeText.count(QLatin1Char('\n')), selected ? 12 : 1600) << what;
        EXPECT_TRUE(selected || wholeText.contains(QStringLiteral("large"))) << what;
        // The reading thread alone once; workers for every case.
        const QStringList configs =
            options.isEmpty() ? QStringList{alone, workers} : QStringList{workers};
        for (const QString &config : configs) {
            const auto [text, pages] = print(config, QStringLiteral("spooled"));
            EXPECT_TRUE(text == wholeText) << what << " with " << config.toStdString();
            ASSERT_EQ(pages.size(), wholePages.size()) << what;
            for (size_t p = 0; p < pages.size(); ++p)
                EXPECT_TRUE(pages[p] == wholePages[p])
                    << what << " with " << config.toStdString() << ": page " << p + 1;
        }
    }
}

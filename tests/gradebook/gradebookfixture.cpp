// SPDX-License-Identifier: MIT
#include "gradebookfixture.h"

#include "support/planfixtures.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <stdexcept>

namespace gradebooktest {
namespace {
// Builds the input for the gradebook export tests in a temporary folder and supplies the expected
// output files. The constructor copies the built demo bag, rewrites the head of demo plans to
// point at that copy, and packs them with two handwritten plans into the archive, next to a
// learner map. Environment() then writes a settings file into the same folder and returns the
// variables that lead a child process to it. Golden() stands apart from the fixture: it reads or
// rewrites expected files in the source tree.
const QString kDemoSource = QStringLiteral(KORVATA_SOURCE_DIR "/examples/demo");
const QString kDemoBuild = QStringLiteral(KORVATA_BINARY_DIR "/examples/demo");

QByteArray demoPlan(const char *name)
{
    QFile file(kDemoSource + QStringLiteral("/plans/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("demo plan missing");
    return file.readAll();
}

// The plan's params line with its learner replaced (ISO-8859-1 bytes, as the demo's plans).
QByteArray withLearner(QByteArray plan, const QByteArray &bag, const QString &params)
{
    // Only the bytes from "<?params " through the next "?>" are swapped; the + 2 takes in the "?>"
    // itself, since the replacement brings its own.
    const qsizetype begin = plan.indexOf("<?params ");
    const qsizetype end = plan.indexOf("?>", begin);
    // toLatin1() keeps one byte per character, so "ë" becomes the single byte EB. A learner name
    // outside ISO-8859-1 would lose characters here.
    plan.replace(begin, end + 2 - begin,
                 "<?params Baggage=\"" + bag + "\" " + params.toLatin1() + "?>");
    return plan;
}
} // namespace

TFixture::TFixture()
{
    const QString bag = Path(QStringLiteral("demo.bag"));
    // QFile::copy also fails when the target exists, which a fresh temporary folder rules out. If
    // this throws, the already constructed dir member still removes the folder.
    if (!QFile::copy(kDemoBuild + QStringLiteral("/demo.bag"), bag))
        throw std::runtime_error("demo.bag missing: build the demo target");
    const QByteArray bagPath = QFile::encodeName(bag);
    // The params line is left open here: each plan below appends its own user attributes and the
    // closing "?>".
    const QByteArray a2Head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<?params "
                              "Baggage=\"" +
                              bagPath + "\" ";
    // Anna's second course: one unit, one exercise done, one not.
    const QByteArray annaA2 =
        a2Head + "UserName=\"aschmidt\" FirstName=\"Anna\" LastName=\"Schmidt\"?>\r\n"
                 "<course ID=\"4712\" Name=\"English Compact A2\">\r\n"
                 "<folder ID=\"10001\" CaptionID=\"100010\">\r\n"
                 "<exercise States=\"[npsDone]\" ID=\"20002\" ContentAvailableCount=\"1\" "
                 "ContentResultCount=\"1\" ContentResultSum=\"43\" Date=\"12.12.2026 08:30:00\" "
                 "Elapsed=\"3090\"/>\r\n"
                 "<exercise ID=\"20003\"/>\r\n"
                 "</folder>\r\n</course>\r\n";
    const QByteArray carlA2 = a2Head + "UserName=\"carl\"?>\r\n"
                                       "<course ID=\"4712\" Name=\"English Compact A2\">\r\n"
                                       "<folder ID=\"10001\" CaptionID=\"100010\">\r\n"
                                       "<exercise ID=\"20002\"/>\r\n<exercise ID=\"20005\"/>\r\n"
                                       "</folder>\r\n</course>\r\n";
    // These attributes go onto pbecker's demo plan, so its results count for this learner.
    // UserName and LmsUserName differ on purpose: the map's username column lists "z.orsted", not
    // "zorsted".
    const QString zoe = QStringLiteral("UserName=\"zorsted\" FirstName=\"Zoë\" "
                                       "LastName=\"Ørsted-Müller\" LmsUserName=\"z.orsted\"");
    apptest::WriteZip(Archive(),
                      {{QStringLiteral("aschmidt_english_a1.xml"),
                        withLearner(demoPlan("aschmidt_english_a1.xml"), bagPath,
                                    QStringLiteral("FirstName=\"Anna\" LastName=\"Schmidt\" "
                                                   "UserName=\"aschmidt\""))},
                       {QStringLiteral("zorsted_english_a1.xml"),
                        withLearner(demoPlan("pbecker_english_a1.xml"), bagPath, zoe)},
                       {QStringLiteral("aschmidt_english_a2.xml"), annaA2},
                       {QStringLiteral("carl_english_a2.xml"), carlA2}});
    // A section with a comma is quoted; columns in an order of the school's own.
    apptest::WriteFile(Map(), "\xEF\xBB\xBF"
                              "email,username,id_number,sis_user_id,sis_login_id,section\r\n"
                              "anna.schmidt@school.example,aschmidt,S-1001,1001,aschmidt,"
                              "\"7b, morning\"\r\n"
                              "zoe.orsted@school.example,z.orsted,S-1002,1002,zorsted,7b\r\n");
}

QProcessEnvironment TFixture::Environment() const
{
    // Starting from the system environment keeps variables such as PATH; the inserts below replace
    // only their own keys.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString config = Path(QStringLiteral("config"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    QDir().mkpath(config + QStringLiteral("/Brightfold"));
    // The values reach the disk at the latest when this object is destroyed on return, so the file
    // is complete before a caller can start a program with the result.
    QSettings settings(config + QStringLiteral("/Brightfold/Korvata Designer.ini"),
                       QSettings::IniFormat);
    settings.setValue(QStringLiteral("Gradebook/AccountHomePage"), kHomePage);
    settings.setValue(QStringLiteral("Gradebook/ActivityBase"), kActivityBase);
    return env;
}

QString GoldenPath(const QString &name)
{
    return QStringLiteral(KORVATA_SOURCE_DIR "/tests/data/gradebook/") + name;
}

QByteArray Golden(const QString &name, const QByteArray &actual)
{
    // Being set is enough, even to an empty value. Returning the actual bytes makes the caller's
    // comparison succeed during an update run.
    if (qEnvironmentVariableIsSet("KORVATA_UPDATE_GOLDEN")) {
        apptest::WriteFile(GoldenPath(name), actual);
        return actual;
    }
    return apptest::ReadFile(GoldenPath(name));
}

} // namespace gradebooktest

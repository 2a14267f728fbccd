// SPDX-License-Identifier: MIT
// Installs the build into a temporary prefix and checks what a desktop finds there: the desktop
// entry, MIME package and metainfo pass their validators, and the MIME database built from the
// package names the designer's file types as a desktop's own lookup gives them.
#include "support/planfixtures.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
// A tool's standard output and error together, as one text.
struct ToolRun
{
    int exitCode = -1;
    QString output;
};

ToolRun RunTool(const QString &program, const QStringList &arguments)
{
    const ProgramRun run = RunProgram(program, arguments, {}, 900000);
    return {run.exitCode, run.out + run.err};
}

class Install : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_prefix = new QTemporaryDir;
        const QString build = QStringLiteral(KORVATA_BINARY_DIR);
        const ToolRun built =
            RunTool(QStringLiteral("cmake"),
                    {QStringLiteral("--build"), build, QStringLiteral("-j"), QStringLiteral("1"),
                     QStringLiteral("--target"), QStringLiteral("korvata_installables")});
        ASSERT_EQ(built.exitCode, 0) << built.output.toStdString();
        const ToolRun installed =
            RunTool(QStringLiteral("cmake"), {QStringLiteral("--install"), build,
                                              QStringLiteral("--prefix"), s_prefix->path()});
        ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_prefix;
        s_prefix = nullptr;
    }
    static QString installed(const QString &relative) { return s_prefix->filePath(relative); }
    static QTemporaryDir *s_prefix;
};
QTemporaryDir *Install::s_prefix = nullptr;
} // namespace

TEST_F(Install, PutsProgramToolsEntryPackageAndIconsInTheUsualPlaces)
{
    for (const char *file :
         {"bin/korvata-designer", "bin/korvata-bag", "bin/korvata-gen",
          "share/applications/korvata-designer.desktop", "share/mime/packages/korvata-designer.xml",
          "share/icons/hicolor/scalable/apps/korvata-designer.svg",
          "share/icons/hicolor/48x48/apps/korvata-designer.png",
          "share/icons/hicolor/256x256/apps/korvata-designer.png",
          "share/icons/hicolor/32x32/mimetypes/application-x-korvata-baggage.png",
          "share/icons/hicolor/scalable/mimetypes/application-x-korvata-baggage.svg",
          "share/metainfo/org.korvata.designer.metainfo.xml", "share/doc/korvata-designer/LICENSE",
          "share/doc/korvata-designer/copyright", "share/doc/korvata-designer/changelog.Debian.gz"})
        EXPECT_TRUE(QFile::exists(installed(QString::fromLatin1(file)))) << file;
    EXPECT_TRUE(QFileInfo(installed(QStringLiteral("bin/korvata-designer"))).isExecutable());
}

TEST_F(Install, DesktopEntryAndMimePackagePassTheirValidators)
{
    const ToolRun entry = RunTool(QStringLiteral("desktop-file-validate"),
                                  {installed(QStringLiteral("share/applications/"
                                                            "korvata-designer.desktop"))});
    EXPECT_EQ(entry.exitCode, 0) << entry.output.toStdString();
    EXPECT_EQ(entry.output, QString()); // not even a hint
    const ToolRun package =
        RunTool(QStringLiteral("xmllint"),
                {QStringLiteral("--noout"),
                 installed(QStringLiteral("share/mime/packages/korvata-designer.xml"))});
    EXPECT_EQ(package.exitCode, 0) << package.output.toStdString();
    const ToolRun metainfo =
        RunTool(QStringLiteral("appstreamcli"),
                {QStringLiteral("validate"), QStringLiteral("--no-net"),
                 installed(QStringLiteral("share/metainfo/org.korvata.designer.metainfo.xml"))});
    EXPECT_EQ(metainfo.exitCode, 0) << metainfo.output.toStdString();
}

// The metainfo launches the installed desktop entry, and the entry names the window class the
// program gives its windows (the entry's own name).
TEST_F(Install, MetainfoAndEntryNameEachOther)
{
    QFile metainfo(installed(QStringLiteral("share/metainfo/org.korvata.designer.metainfo.xml")));
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
    const QByteArray xml = metainfo.readAll();
    const QByteArray launchable = "<launchable type=\"desktop-id\">korvata-designer.desktop<";
    EXPECT_TRUE(xml.contains(launchable)) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<release version=\"" KORVATA_VERSION "\""));
    // Every zip archive is not the designer's: archive managers own the type.
    EXPECT_FALSE(xml.contains("application/zip"));

    // The screenshot is the picture kept in the sources, at the size the metainfo gives.
    QXmlStreamReader reader(xml);
    QString image, width, height;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.name() == QLatin1String("image")) {
            width = reader.attributes().value(QLatin1String("width")).toString();
            height = reader.attributes().value(QLatin1String("height")).toString();
            image = reader.readElementText();
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    ASSERT_FALSE(image.isEmpty());
    EXPECT_TRUE(image.startsWith(QLatin1String("https://"))) << image.toStdString();
    QFile png(QStringLiteral(KORVATA_SOURCE_DIR "/desktop/") +
              image.mid(image.lastIndexOf(QLatin1Char('/')) + 1));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly)) << png.fileName().toStdString();
    const QByteArray header = png.read(24); // signature, then the IHDR chunk's width and height
    ASSERT_EQ(header.size(), 24);
    ASSERT_TRUE(header.startsWith("\x89PNG\r\n\x1a\n"));
    const auto bigEndian = [&](int at) {
        return QString::number(
            quint32(uchar(header[at])) << 24 | quint32(uchar(header[at + 1])) << 16 |
            quint32(uchar(header[at + 2])) << 8 | quint32(uchar(header[at + 3])));
    };
    EXPECT_EQ(bigEndian(16), width);
    EXPECT_EQ(bigEndian(20), height);
    QFile entry(installed(QStringLiteral("share/applications/korvata-designer.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("\nStartupWMClass=korvata-designer\n"));
}

// The MIME database that a desktop builds from the installed package recognises a course baggage
// by its ending; plan documents stay XML and plan archives zip archives, as a desktop's lookup
// (glob first) types them; every type the desktop entry claims is one the database knows.
TEST_F(Install, MimeDatabaseNamesTheDesignersFileTypes)
{
    // One database of the system's types and the installed package, as a package installed
    // beside the system's own is merged into it.
    QTemporaryDir data;
    const QString mime = data.filePath(QStringLiteral("mime"));
    ASSERT_TRUE(QDir().mkpath(mime + QStringLiteral("/packages")));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml"),
                            mime + QStringLiteral("/packages/freedesktop.org.xml")));
    ASSERT_TRUE(QFile::copy(installed(QStringLiteral("share/mime/packages/korvata-designer.xml")),
                            mime + QStringLiteral("/packages/korvata-designer.xml")));
    const ToolRun update = RunTool(QStringLiteral("update-mime-database"), {mime});
    ASSERT_EQ(update.exitCode, 0) << update.output.toStdString();
    EXPECT_FALSE(update.output.contains(QLatin1String("korvata"), Qt::CaseInsensitive))
        << update.output.toStdString();

    QTemporaryDir files;
    const QString plan = files.filePath(QStringLiteral("anna.xml"));
    WriteFile(plan, LearnerPlan("anna", "Anna", "Berg", "French", {80}));
    const QString zip = files.filePath(QStringLiteral("plans.zip"));
    WriteZip(zip, {{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80})}});
    const QString bag = files.filePath(QStringLiteral("COURSE.bag"));
    WriteFile(bag, QByteArray(64, '\x01'));

    qputenv("XDG_DATA_DIRS", data.path().toUtf8());
    qputenv("XDG_DATA_HOME", files.filePath(QStringLiteral("nothing")).toUtf8());
    const QMimeDatabase db;
    const struct
    {
        QString file;
        const char *type;
    } cases[] = {
        {plan, "application/xml"},
        {zip, "application/zip"},
        {bag, "application/x-korvata-baggage"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const ToolRun gio =
            RunTool(QStringLiteral("gio"), {QStringLiteral("info"), QStringLiteral("-a"),
                                            QStringLiteral("standard::content-type"), c.file});
        ASSERT_EQ(gio.exitCode, 0) << gio.output.toStdString();
        EXPECT_TRUE(gio.output.contains(
            QStringLiteral("standard::content-type: %1\n").arg(QLatin1String(c.type))))
            << gio.output.toStdString();
        EXPECT_EQ(db.mimeTypeForFile(c.file).name().toStdString(), c.type);
    }

    QFile entry(installed(QStringLiteral("share/applications/korvata-designer.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList claimed;
    for (const QByteArray &line : entry.readAll().split('\n'))
        if (line.startsWith("MimeType="))
            claimed = QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    EXPECT_EQ(claimed, QStringList({QStringLiteral("application/x-korvata-baggage"),
                                    QStringLiteral("application/zip")}));
    for (const QString &type : claimed)
        EXPECT_TRUE(db.mimeTypeForName(type).isValid()) << type.toStdString();
}

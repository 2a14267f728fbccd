// SPDX-License-Identifier: MIT
// The embedded fonts under a font configuration that lacks or holds the shipped face. Fontconfig
// reads its configuration once per process, so each case runs in a child process of this test.
#include "gui/embeddedfonts.h"

#include "support/testprocessfolders.h"
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include <gtest/gtest.h>

namespace {
const char *g_self = nullptr;

// The child: installs the fonts and writes what was registered and the dialog face's substitute.
int RunChild(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TEmbeddedFonts fonts;
    fonts.InstallEmbeddedFonts();
    std::printf("registered=%s\n", qPrintable(fonts.RegisteredRecords().join(QLatin1Char(';'))));
    // Substitutions are kept in lower case.
    std::printf("substitute=%s\n", qPrintable(QFont::substitute(QStringLiteral("MS Shell Dlg 2"))));
    std::printf("families=%s\n", QFontDatabase::families().contains(QStringLiteral("DejaVu Sans"))
                                     ? "dejavu"
                                     : "none");
    fonts.RemoveEmbeddedFonts();
    std::printf("after=%s\n", QFontDatabase::families().contains(QStringLiteral("DejaVu Sans"))
                                  ? "dejavu"
                                  : "none");
    return 0;
}

// Runs the child under a font configuration that scans only the given folder.
QString RunWithFontFolder(const QString &folder)
{
    QTemporaryDir dir;
    const QString conf = dir.filePath(QStringLiteral("fonts.conf"));
    QFile file(conf);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                       "<fontconfig><dir>%1</dir><cachedir>%2</cachedir></fontconfig>\n")
            .arg(folder, dir.filePath(QStringLiteral("cache")))
            .toUtf8());
    file.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FONTCONFIG_FILE"), conf);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(g_self), {QStringLiteral("--child")});
    EXPECT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0);
    return QString::fromUtf8(child.readAllStandardOutput());
}
} // namespace

TEST(EmbeddedFonts, ShippedFaceIsRegisteredOnlyWhenTheSystemLacksIt)
{
    struct Case
    {
        const char *name;
        QString folder;
        QString expected;
    };
    QTemporaryDir empty;
    const Case cases[] = {
        {"lacking", empty.path(),
         QStringLiteral("registered=DejaVu Sans (any)\nsubstitute=dejavu sans\n"
                        "families=dejavu\nafter=none\n")},
        {"holding", QStringLiteral(KORVATA_DEJAVU_FOLDER),
         QStringLiteral("registered=\nsubstitute=dejavu sans\nfamilies=dejavu\nafter=dejavu\n")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RunWithFontFolder(c.folder).toStdString(), c.expected.toStdString()) << c.name;
}

int main(int argc, char **argv)
{
    g_self = argv[0];
    if (argc > 1 && std::string(argv[1]) == "--child")
        return RunChild(argc, argv);
    PrepareTestProcessFolders();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

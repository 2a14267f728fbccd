// SPDX-License-Identifier: MIT
// The components are layered: a library includes only headers of the libraries below it, and the
// libraries below the window components use QtCore alone, so that they run without a display.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {
struct Layer
{
    const char *component;
    QStringList allowed; // components whose headers it may include, besides its own
    bool coreOnly;       // QtCore only: no QtGui, QtWidgets or QtPrintSupport headers
};

const QStringList kCore = {QStringLiteral("util")};

// The table of allowed dependencies, bottom-up.
QList<Layer> Layers()
{
    const auto L = [](std::initializer_list<const char *> names) {
        QStringList list;
        for (const char *n : names)
            list << QString::fromLatin1(n);
        return list;
    };
    return {
        {"util", {}, true},
        {"util/gui", L({"util"}), false},
        {"plan", L({"util"}), true},
        {"baggage", L({"util"}), true},
        {"tables", L({"util", "baggage"}), true},
        {"props", L({"util"}), true},
        {"prefs", L({"util", "props"}), true},
        {"content", L({"util", "plan", "baggage", "tables", "props", "prefs"}), true},
        {"archive", L({"util", "plan", "baggage"}), true},
        {"images", L({"util", "plan"}), false},
        {"document",
         L({"util", "plan", "baggage", "tables", "props", "prefs", "content", "archive"}),
         true},
        {"cli",
         L({"util", "plan", "baggage", "tables", "props", "prefs", "content", "archive",
            "document", "inspector"}),
         true},
        {"instance", L({"util"}), true},
        {"inspector", L({"util", "util/gui", "plan", "props", "prefs"}), false},
        {"launch", L({"util", "plan", "baggage", "content", "archive"}), false},
        {"gui",
         L({"util", "util/gui", "plan", "baggage", "tables", "props", "prefs", "content",
            "archive", "images", "document", "cli", "instance", "inspector", "launch"}),
         false},
        {"app",
         L({"util", "util/gui", "plan", "baggage", "tables", "props", "prefs", "content",
            "archive", "images", "document", "instance", "inspector", "launch", "gui", "cli"}),
         false},
    };
}

// The component of a header named relative to src/ ("util/gui/scripttext.h" → "util/gui").
QString ComponentOf(const QString &include)
{
    if (include.startsWith(QLatin1String("util/gui/")))
        return QStringLiteral("util/gui");
    return include.section(QLatin1Char('/'), 0, 0);
}

// Whether a Qt class header belongs to a module that needs a display.
bool IsDisplayHeader(const QString &header)
{
    const QString root = QStringLiteral(KORVATA_QT_HEADERS);
    for (const char *module : {"QtGui", "QtWidgets", "QtPrintSupport"})
        if (QFile::exists(root + QLatin1Char('/') + QLatin1String(module) + QLatin1Char('/') +
                          header))
            return true;
    return false;
}

QStringList SourcesOf(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files);
    while (it.hasNext())
        files << it.next();
    return files;
}
} // namespace

TEST(Layering, EveryComponentIncludesOnlyWhatLiesBelowIt)
{
    const QString src = QStringLiteral(KORVATA_SOURCE_DIR "/src/");
    const QRegularExpression local(QStringLiteral(R"re(^\s*#\s*include\s+"([^"]+)")re"));
    const QRegularExpression qtHeader(QStringLiteral(R"re(^\s*#\s*include\s+<(Q[A-Za-z]+)>)re"));
    QStringList violations;
    QSet<QString> seen;
    for (const Layer &layer : Layers()) {
        const QString component = QString::fromLatin1(layer.component);
        seen.insert(component);
        const QStringList files = SourcesOf(src + component);
        for (const QString &path : files) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
            const QString name = path.mid(src.size());
            for (const QByteArray &line : file.readAll().split('\n')) {
                const QString text = QString::fromUtf8(line);
                if (const auto m = local.match(text); m.hasMatch()) {
                    const QString header = m.captured(1);
                    // Headers beside the file (private headers, generated files) are its own.
                    if (!header.contains(QLatin1Char('/')))
                        continue;
                    const QString dep = ComponentOf(header);
                    if (dep != component && !layer.allowed.contains(dep))
                        violations << name + QStringLiteral(" includes ") + header;
                } else if (const auto s = qtHeader.match(text); s.hasMatch()) {
                    if (layer.coreOnly && IsDisplayHeader(s.captured(1)))
                        violations << name + QStringLiteral(" needs a display: ") + s.captured(1);
                }
            }
        }
    }
    EXPECT_TRUE(violations.isEmpty()) << qPrintable(violations.join(QLatin1Char('\n')));

    // Every component folder has its row in the table.
    const QStringList folders = QDir(src).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &folder : folders)
        EXPECT_TRUE(seen.contains(folder)) << "no layer for src/" << qPrintable(folder);
}

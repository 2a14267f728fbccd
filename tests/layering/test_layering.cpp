// SPDX-License-Identifier: MIT
// The components are layered: a library includes only headers of the libraries below it, and the
// libraries below the window components use QtCore alone, so that they run without a display.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMultiHash>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {
// One component as the build records it (build/layering.txt, written by korvata_write_layering):
// the components it links and whether it must work without a display.
struct Layer
{
    QString component;
    bool headless = false;
    QStringList links;        // components linked directly
    QStringList displayLinks; // display libraries of Qt linked directly
};

QList<Layer> RecordedLayers()
{
    QFile file(QStringLiteral(KORVATA_LAYERING_FILE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Layer> layers;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('|'));
        if (fields.size() != 4)
            continue;
        layers.append({fields[0], fields[1] == QLatin1String("1"),
                       fields[2].split(QLatin1Char(' '), Qt::SkipEmptyParts),
                       fields[3].split(QLatin1Char(' '), Qt::SkipEmptyParts)});
    }
    return layers;
}

const Layer *Find(const QList<Layer> &layers, const QString &component)
{
    for (const Layer &layer : layers)
        if (layer.component == component)
            return &layer;
    return nullptr;
}

// Every component a component reaches over its links, itself excluded.
QSet<QString> Reached(const QList<Layer> &layers, const QString &component)
{
    QSet<QString> reached;
    QStringList pending = {component};
    while (!pending.isEmpty()) {
        const Layer *layer = Find(layers, pending.takeLast());
        if (!layer)
            continue;
        for (const QString &link : layer->links)
            if (!reached.contains(link)) {
                reached.insert(link);
                pending << link;
            }
    }
    return reached;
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
    for (const char *module : {"QtGui", "QtWidgets", "QtPrintSupport", "QtSvg"})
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

// The includes of every file of a component's folder: the components whose headers it names and
// the Qt headers it takes.
struct Includes
{
    QMultiHash<QString, QString> local; // component → "file includes header"
    QStringList displayHeaders;         // "file: header"
};

Includes IncludesOf(const QString &src, const QString &component)
{
    static const QRegularExpression local(QStringLiteral(R"re(^\s*#\s*include\s+"([^"]+)")re"));
    static const QRegularExpression qtHeader(
        QStringLiteral(R"re(^\s*#\s*include\s+<(Q[A-Za-z]+)>)re"));
    Includes includes;
    for (const QString &path : SourcesOf(src + component)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString name = path.mid(src.size());
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line);
            if (const auto m = local.match(text); m.hasMatch()) {
                const QString header = m.captured(1);
                // Headers beside the file (private headers, generated files) are its own.
                if (header.contains(QLatin1Char('/')))
                    includes.local.insert(ComponentOf(header),
                                          name + QStringLiteral(" includes ") + header);
            } else if (const auto s = qtHeader.match(text); s.hasMatch()) {
                if (IsDisplayHeader(s.captured(1)))
                    includes.displayHeaders << name + QStringLiteral(": ") + s.captured(1);
            }
        }
    }
    return includes;
}

const QString kSrc = QStringLiteral(KORVATA_SOURCE_DIR "/src/");

} // namespace

TEST(Layering, EveryComponentIncludesOnlyWhatItLinks)
{
    const QList<Layer> layers = RecordedLayers();
    ASSERT_FALSE(layers.isEmpty()) << "no table at " KORVATA_LAYERING_FILE;
    QStringList violations;
    for (const Layer &layer : layers) {
        const QSet<QString> reached = Reached(layers, layer.component);
        const Includes includes = IncludesOf(kSrc, layer.component);
        for (auto it = includes.local.cbegin(); it != includes.local.cend(); ++it)
            if (it.key() != layer.component && !reached.contains(it.key()))
                violations << it.value();
        // A linked component that no include uses is a dependency in name only.
        for (const QString &link : layer.links)
            if (!includes.local.contains(link))
                violations << layer.component + QStringLiteral(" links ") + link +
                                  QStringLiteral(" but includes nothing of it");
        if (layer.headless)
            for (const QString &header : includes.displayHeaders)
                violations << header + QStringLiteral(" needs a display");
    }
    EXPECT_TRUE(violations.isEmpty()) << qPrintable(violations.join(QLatin1Char('\n')));
}

TEST(Layering, HeadlessComponentsReachNoDisplayLibraryOverTheirLinks)
{
    const QList<Layer> layers = RecordedLayers();
    ASSERT_FALSE(layers.isEmpty());
    QStringList violations;
    for (const Layer &layer : layers) {
        if (!layer.headless)
            continue;
        QSet<QString> reached = Reached(layers, layer.component);
        reached.insert(layer.component);
        for (const QString &component : reached) {
            const Layer *linked = Find(layers, component);
            if (linked && !linked->displayLinks.isEmpty())
                violations << layer.component + QStringLiteral(" reaches ") +
                                  linked->displayLinks.join(QLatin1Char(' ')) +
                                  QStringLiteral(" through ") + component;
        }
    }
    EXPECT_TRUE(violations.isEmpty()) << qPrintable(violations.join(QLatin1Char('\n')));
}

TEST(Layering, EveryComponentFolderIsRecordedAndTheCommandsAreHeadless)
{
    const QList<Layer> layers = RecordedLayers();
    const QStringList folders = QDir(kSrc).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &folder : folders)
        EXPECT_NE(Find(layers, folder), nullptr) << "no component for src/" << qPrintable(folder);
    // The cores and the headless commands run without a display.
    for (const char *component : {"util", "plan", "baggage", "tables", "props", "prefs", "content",
                                  "archive", "document", "commandsupport", "instance"}) {
        const Layer *layer = Find(layers, QString::fromLatin1(component));
        ASSERT_NE(layer, nullptr) << component;
        EXPECT_TRUE(layer->headless) << component << " is not declared HEADLESS";
    }
}

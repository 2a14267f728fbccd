// SPDX-License-Identifier: MIT
// The components are layered: a library includes only headers of the libraries it links (directly
// or through them), links nothing it does not include, and the libraries below the window
// components and everything the headless commands link use no widget library.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMultiHash>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {
// One component as the build records it (build/layering.txt, written by korvata_write_layering):
// the components it links and what of Qt it may use: QtCore alone ("core"), no widget library
// ("headless"), or anything ("display").
struct Layer
{
    QString component;
    QString level;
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
        layers.append({fields[0], fields[1], fields[2].split(QLatin1Char(' '), Qt::SkipEmptyParts),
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

// The Qt modules a component of the level may not use: the display modules for the cores, the
// widget modules for headless components.
QStringList ForbiddenModules(const QString &level)
{
    if (level == QLatin1String("core"))
        return {"QtGui", "QtWidgets", "QtPrintSupport", "QtSvg"};
    if (level == QLatin1String("headless"))
        return {"QtWidgets", "QtPrintSupport"};
    return {};
}

QString ModuleOf(const QString &library)
{
    return library.startsWith(QLatin1String("Qt6::")) ? QStringLiteral("Qt") + library.mid(5)
                                                      : library;
}

// The Qt module of a class header ("QPainter" → "QtGui"), or an empty text.
QString ModuleOfHeader(const QString &header)
{
    const QString root = QStringLiteral(KORVATA_QT_HEADERS);
    for (const char *module : {"QtGui", "QtWidgets", "QtPrintSupport", "QtSvg"})
        if (QFile::exists(root + QLatin1Char('/') + QLatin1String(module) + QLatin1Char('/') +
                          header))
            return QString::fromLatin1(module);
    return {};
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
    QMultiHash<QString, QString> qt;    // display module → "file: header"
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
                if (const QString module = ModuleOfHeader(s.captured(1)); !module.isEmpty())
                    includes.qt.insert(module, name + QStringLiteral(": ") + s.captured(1));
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
        for (const QString &module : ForbiddenModules(layer.level))
            for (const QString &header : includes.qt.values(module))
                violations << header + QStringLiteral(" is not for a ") + layer.level +
                                  QStringLiteral(" component");
    }
    EXPECT_TRUE(violations.isEmpty()) << qPrintable(violations.join(QLatin1Char('\n')));
}

TEST(Layering, HeadlessComponentsReachNoForbiddenLibraryOverTheirLinks)
{
    const QList<Layer> layers = RecordedLayers();
    ASSERT_FALSE(layers.isEmpty());
    QStringList violations;
    for (const Layer &layer : layers) {
        const QStringList forbidden = ForbiddenModules(layer.level);
        QSet<QString> reached = Reached(layers, layer.component);
        reached.insert(layer.component);
        for (const QString &component : reached) {
            const Layer *linked = Find(layers, component);
            for (const QString &library : linked ? linked->displayLinks : QStringList())
                if (forbidden.contains(ModuleOf(library)))
                    violations << layer.component + QStringLiteral(" reaches ") + library +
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
    // The cores use QtCore alone; the headless commands and what they link run without a
    // display and use no widget library.
    const struct
    {
        const char *component;
        const char *level;
    } rows[] = {{"util", "core"},     {"plan", "core"},           {"baggage", "core"},
                {"tables", "core"},   {"props", "core"},          {"prefs", "core"},
                {"content", "core"},  {"archive", "core"},        {"document", "core"},
                {"instance", "core"}, {"commandsupport", "core"}, {"propertyeditors", "headless"},
                {"cli", "headless"}};
    for (const auto &row : rows) {
        const Layer *layer = Find(layers, QString::fromLatin1(row.component));
        ASSERT_NE(layer, nullptr) << row.component;
        EXPECT_EQ(layer->level, QLatin1String(row.level)) << row.component;
    }
}

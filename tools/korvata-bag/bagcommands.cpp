// SPDX-License-Identifier: MIT
// The baggage sub-commands of korvata-bag: list, extract and pack.
#include "commands.h"
#include "toolmessages.h"

#include "baggage/baggage.h"
#include "baggage/baggagewriter.h"
#include "util/commandline.h"
#include "util/errors.h"
#include "util/regularfile.h"
#include "util/stream.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// printf into a byte array.
QByteArray Format(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char line[256];
    // vsnprintf returns the length the whole text would need, not what it stored. A text of 300
    // characters gives n = 300, which is clamped to the 255 that fit before the NUL; a negative
    // error result gives an empty array.
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return QByteArray(line, std::clamp(n, 0, int(sizeof line) - 1));
}

QByteArray Local(const QString &text)
{
    return text.toLocal8Bit();
}

// The same path with the extension ".bag" (a URL keeps its scheme and folder).
QString SiblingBag(const QString &path)
{
    // Both kinds of slash count, so that a dot in a folder name is not taken for an extension:
    // "a.b/data" becomes "a.b/data.bag", and "a/game.exe" becomes "a/game.bag". With neither slash
    // nor dot both positions are -1, and ".bag" is simply appended.
    const qsizetype slash =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? path.left(dot) : path) + QStringLiteral(".bag");
}

// Shows the download of an item read over HTTP as a percentage on standard error, when that
// is a terminal.
void ShowProgress(TBaggageStream &stream)
{
    if (stream.Kind() != TBaggageStream::SourceKind::Http || !::isatty(STDERR_FILENO))
        return;
    // The carriage return redraws the same line, and the line feed comes only once the position
    // reaches the maximum. The test for a maximum above 0 also prevents a division by zero.
    stream.OnProgress = [](qint64 maximum, qint64 position) {
        if (maximum > 0)
            std::fprintf(stderr, "\r%3d%%%s", int(position * 100 / maximum),
                         position >= maximum ? "\n" : "");
        return true;
    };
}

// Positions a stream over the file (or URL) at its baggage header: the file itself, the
// baggage appended to an "MZ"/"QZ" file, or the ".bag" file its location word names.
std::unique_ptr<TBaggageStream> OpenBaggageHeader(TBaggage &baggage, QString path)
{
    // Two rounds suffice: the first may lead to the sibling file, and a sibling that points onward
    // again is not followed.
    for (int hop = 0; hop < 2; ++hop) {
        // A local file must be a regular one; the check names what it is instead.
        if (!TBaggage::IsHttpUrl(path) && !TBaggage::IsHttpBagUrl(path)) {
            // This handle serves only the check and closes at the end of the block; the stream
            // below opens the path itself.
            QFile file;
            OpenRegularFile(file, path);
        }
        auto stream =
            std::make_unique<TBaggageStream>(path, baggage, TBaggageStreamOption::External);
        // Comes before the location is read, so that this first access can already report
        // progress.
        ShowProgress(*stream);
        const qint32 location = TBaggage::GetBaggageLocation(*stream, false);
        if (location == kLocationSiblingBag && hop == 0) {
            path = SiblingBag(path);
            continue;
        }
        // The sibling case has to be handled before these checks, because its location word is a
        // marker and not an offset.
        if (location == -1)
            throw EBaggage(QStringLiteral("GetBaggageLocation failed for \"%1\"!").arg(path));
        if (location > stream->Size())
            throw EBaggage(
                QStringLiteral("Baggage location is beyond stream of \"%1\"!").arg(path));
        if (location < 0)
            throw EBaggage(QStringLiteral("Could not read baggage header!"));
        // ReadDirectory in RunList starts from the current position, so the stream must be handed
        // over standing on the header.
        stream->SetPosition(location);
        return stream;
    }
    throw EBaggage(QStringLiteral("GetBaggageLocation failed for \"%1\"!").arg(path));
}

// The build stamp of a new baggage: days since 1899-12-30 with the time as a fraction.
double BuildStampNow()
{
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    // A day has 86400000 milliseconds, so noon UTC on 1900-01-01 gives 2.5.
    return double(epoch.msecsTo(QDateTime::currentDateTimeUtc())) / 86400000.0;
}

} // namespace

int RunList(const QStringList &args)
{
    TCommandLine line(QStringLiteral("korvata-bag list FILE"),
                      QStringLiteral("Lists the items of the baggage FILE (a .bag file, or an "
                                     "executable that carries one) with size, offset and flags, "
                                     "then its version, priority, build stamp and continuation."));
    if (!line.Parse(args, 1, 1))
        return 0;
    const QString file = line.Positional().first();
    const ToolMessages messages;
    // Declared before the stream that is built with it, and therefore destroyed after it.
    TBaggage baggage;
    auto stream = OpenBaggageHeader(baggage, file);
    TBagObject bag(bkFile, file);
    qint32 continuation = 0;
    qint64 lowest = 0;
    qint64 highest = 0;
    // Fills bag, continuation and the two bounds from the stream's position; the bounds are
    // required arguments but are not printed.
    TBaggage::ReadDirectory(bag, *stream, continuation, true, lowest, highest);
    QByteArray out;
    // The byte arrays made by Local live until the whole statement ends, so the pointers from
    // constData stay valid during Format.
    for (const TBagEntry &entry : bag.Entries)
        out += Format("%-12s %10u %10u 0x%02X\n", Local(entry.Name()).constData(), entry.Size(),
                      entry.Offset(), entry.Flags());
    // The version number sits above the low byte: 0x300 prints as 3.
    out += Format("version: %d\n", bag.Header.Version() >> 8);
    out += Format("priority: %d\n", int(bag.Header.Priority()));
    // Seventeen significant digits are enough to read back exactly the same double.
    out += "build stamp: " + Local(QString::number(bag.Header.BuildStamp(), 'g', 17)) + '\n';
    out += Format("continuation: %d\n", int(continuation));
    WriteStandardOutput(out);
    return 0;
}

int RunExtract(const QStringList &args)
{
    TCommandLine line(QStringLiteral("korvata-bag extract FILE ITEM... [-o DIR]"),
                      QStringLiteral("Writes the named items of the baggage FILE (following its "
                                     "chain) into DIR; nothing is written unless every item "
                                     "exists."));
    line.AddOption({QStringLiteral("o")},
                   QStringLiteral("Output folder (default: the current folder)."),
                   QStringLiteral("DIR"));
    if (!line.Parse(args, 2, -1))
        return 0;
    const QString outDir =
        line.IsSet(QStringLiteral("o")) ? line.Value(QStringLiteral("o")) : QStringLiteral(".");
    QStringList positional = line.Positional();
    // Taking the source off leaves only item names, so positional and targets match index by index
    // in the writing loop.
    const QString source = positional.takeFirst();
    const ToolMessages messages;
    TBaggage baggage;
    baggage.Open(source);
    // Every item must exist before anything is written.
    QStringList targets;
    for (const QString &item : positional) {
        int index = -1;
        // The result is the bag that holds the item, which need not be the first of the chain, and
        // index applies to that bag's Entries only.
        const TBagObject *bag = baggage.Lookup(item, index);
        if (!bag)
            throw EBaggage(QStringLiteral("item \"%1\" is not in the baggage").arg(item));
        const QString stored = ExtractItemName(bag->Entries[size_t(index)].Name());
        // These names would mean the output folder itself or its parent instead of a file inside
        // it.
        if (stored.isEmpty() || stored == QLatin1String(".") || stored == QLatin1String(".."))
            throw EBaggage(QStringLiteral("item \"%1\" has no usable file name").arg(item));
        targets.append(stored);
    }
    // An item may not replace the baggage it comes from (nor the one its chain continues in).
    const QFileInfo sourceInfo(source);
    // For "dir/game.exe" the second path is "dir/game.bag". completeBaseName drops only the last
    // extension, so "a.b.exe" gives "a.b.bag".
    const QStringList inputs = {
        source, sourceInfo.dir().filePath(sourceInfo.completeBaseName() + QStringLiteral(".bag"))};
    // Runs for all targets before the folder is created, so a refusal leaves the disk as it was.
    for (const QString &target : std::as_const(targets))
        CheckOutputFile(QDir(outDir).filePath(target), inputs);
    // mkpath reports only success or failure, so the reason is taken from errno, which must first
    // be cleared of older errors.
    errno = 0;
    if (!QDir().mkpath(outDir)) {
        // If the path exists although mkpath failed, something other than a folder is taken to be
        // in the way. EIO stands in when errno was not set.
        const int error = QFileInfo::exists(outDir) ? ENOTDIR : (errno ? errno : EIO);
        throw EFOpenError(QStringLiteral("Cannot create folder \"%1\". %2")
                              .arg(QFileInfo(outDir).absoluteFilePath(),
                                   QString::fromLocal8Bit(std::strerror(error))));
    }
    for (qsizetype i = 0; i < positional.size(); ++i) {
        const std::unique_ptr<TBaggageStream> stream = baggage.CreateStream(positional[i]);
        ShowProgress(*stream);
        // The item is looked up by the name the user typed but saved under the name stored in the
        // baggage.
        SaveFile(QDir(outDir).filePath(targets[i]), stream->ReadAll());
    }
    return 0;
}

int RunPack(const QStringList &args)
{
    TCommandLine line(QStringLiteral("korvata-bag ") + QLatin1String(kPackSynopsis),
                      QStringLiteral("Packs the files into the new baggage OUT (replaced whole; "
                                     "items are named by the files' names)."));
    line.AddOption({QStringLiteral("version")}, QStringLiteral("Baggage version (default 3)."),
                   QStringLiteral("2|3"));
    line.AddOption({QStringLiteral("compress")}, QStringLiteral("Compresses the items."));
    line.AddOption({QStringLiteral("priority")},
                   QStringLiteral("Priority, -128 to 127 (default 0)."), QStringLiteral("N"));
    line.AddOption({QStringLiteral("scramble")},
                   QStringLiteral("Stores items whose names match the pattern (* and ?, without "
                                  "case) scrambled; may be repeated."),
                   QStringLiteral("PATTERN"));
    if (!line.Parse(args, 2, -1))
        return 0;
    const int version =
        line.IsSet(QStringLiteral("version")) ? StrToInt(line.Value(QStringLiteral("version"))) : 3;
    if (version != 2 && version != 3)
        throw EBaggage(QStringLiteral("--version must be 2 or 3"));
    const int priority = line.IsSet(QStringLiteral("priority"))
                             ? StrToInt(line.Value(QStringLiteral("priority")))
                             : 0;
    // This check must come before the cast to qint8 further down, which would otherwise turn 200
    // into -56 without notice.
    if (priority < -128 || priority > 127)
        throw EBaggage(QStringLiteral("--priority must lie between -128 and 127"));
    const bool compress = line.IsSet(QStringLiteral("compress"));
    QList<QRegularExpression> scramble;
    // The converted pattern is anchored, so it has to match the whole name: "*.wav" does not match
    // "a.wav.txt".
    for (const QString &pattern : line.Values(QStringLiteral("scramble")))
        scramble.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                           QRegularExpression::CaseInsensitiveOption));
    QStringList positional = line.Positional();
    const QString out = positional.takeFirst();
    // Done before any input is read, since saving replaces OUT whole and would destroy an input of
    // the same path.
    CheckOutputFile(out, positional);

    TBaggageWriter writer(version);
    writer.SetCompressed(compress);
    writer.SetPriority(qint8(priority));
    // Only version 3 is given a stamp here; for version 2 the writer keeps its initial state.
    if (version == 3)
        writer.SetBuildStamp(BuildStampNow());
    // A newly made TBaggage supplies the key, so the writer uses the one a reader starts out with.
    writer.SetScrambleKey(TBaggage().ScrambleKey());
    for (const QString &file : positional) {
        // The folder part is dropped, so "a/x.wav" and "b/x.wav" both arrive as "x.wav".
        const QString name = QFileInfo(file).fileName();
        const QString problem = TBaggageWriter::NameProblem(name);
        if (!problem.isEmpty())
            throw EBaggage(QStringLiteral("cannot pack \"%1\": %2").arg(file, problem));
        TMemoryStream data;
        data.LoadFromFile(file);
        // One matching pattern is enough, and without any --scramble option the result is false
        // for every file.
        const bool scrambled = std::any_of(scramble.begin(), scramble.end(), [&](const auto &re) {
            return re.match(name).hasMatch();
        });
        writer.AddItem(name, data.Data(), scrambled);
    }
    // OUT is written only after every input has been checked and loaded, so a bad name or an
    // unreadable file leaves an existing OUT untouched.
    writer.SaveToFile(out);
    return 0;
}

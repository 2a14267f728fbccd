// The baggage sub-commands of korvata-bag: list, extract and pack.
#include "commands.h"
#include "toolmessages.h"

#include "baggage/baggage.h"
#include "baggage/baggagewriter.h"
#include "util/errors.h"
#include "util/stream.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <cstdio>
#include <unistd.h>

namespace {

int Usage(const char *text)
{
    std::fprintf(stderr, "usage: korvata-bag %s\n", text);
    return 2;
}

QByteArray Local(const QString &text)
{
    return text.toLocal8Bit();
}

// The same path with the extension ".bag" (a URL keeps its scheme and folder).
QString SiblingBag(const QString &path)
{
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
    for (int hop = 0; hop < 2; ++hop) {
        auto stream =
            std::make_unique<TBaggageStream>(path, baggage, TBaggageStreamOption::External);
        ShowProgress(*stream);
        const qint32 location = TBaggage::GetBaggageLocation(*stream, false);
        if (location == kLocationSiblingBag && hop == 0) {
            path = SiblingBag(path);
            continue;
        }
        if (location == -1)
            throw EBaggage(QStringLiteral("GetBaggageLocation failed for \"%1\"!").arg(path));
        if (location > stream->Size())
            throw EBaggage(
                QStringLiteral("Baggage location is beyond stream of \"%1\"!").arg(path));
        if (location < 0)
            throw EBaggage(QStringLiteral("Could not read baggage header!"));
        stream->SetPosition(location);
        return stream;
    }
    throw EBaggage(QStringLiteral("GetBaggageLocation failed for \"%1\"!").arg(path));
}

// The build stamp of a new baggage: days since 1899-12-30 with the time as a fraction.
double BuildStampNow()
{
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return double(epoch.msecsTo(QDateTime::currentDateTimeUtc())) / 86400000.0;
}

} // namespace

int RunList(const QStringList &args)
{
    if (args.size() != 1)
        return Usage("list FILE");
    const ToolMessages messages;
    TBaggage baggage;
    auto stream = OpenBaggageHeader(baggage, args.first());
    TBagObject bag(bkFile, args.first());
    qint32 continuation = 0;
    qint64 lowest = 0;
    qint64 highest = 0;
    TBaggage::ReadDirectory(bag, *stream, continuation, true, lowest, highest);
    for (const TBagEntry &entry : bag.Entries)
        std::printf("%-12s %10u %10u 0x%02X\n", Local(entry.Name()).constData(), entry.Size(),
                    entry.Offset(), entry.Flags());
    std::printf("version: %d\n", bag.Header.Version() >> 8);
    std::printf("priority: %d\n", int(bag.Header.Priority()));
    std::printf("build stamp: %s\n",
                Local(QString::number(bag.Header.BuildStamp(), 'g', 17)).constData());
    std::printf("continuation: %d\n", int(continuation));
    return 0;
}

int RunExtract(const QStringList &args)
{
    QString outDir = QStringLiteral(".");
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("-o")) {
            if (++i >= args.size())
                return Usage("extract FILE ITEM... [-o DIR]");
            outDir = args[i];
        } else {
            positional.append(args[i]);
        }
    }
    if (positional.size() < 2)
        return Usage("extract FILE ITEM... [-o DIR]");
    const ToolMessages messages;
    TBaggage baggage;
    baggage.Open(positional.takeFirst());
    // Every item must exist before anything is written.
    QStringList targets;
    for (const QString &item : positional) {
        int index = -1;
        const TBagObject *bag = baggage.Lookup(item, index);
        if (!bag)
            throw EBaggage(QStringLiteral("item \"%1\" is not in the baggage").arg(item));
        const QString stored = ExtractItemName(bag->Entries[size_t(index)].Name());
        if (stored.isEmpty() || stored == QLatin1String(".") || stored == QLatin1String(".."))
            throw EBaggage(QStringLiteral("item \"%1\" has no usable file name").arg(item));
        targets.append(stored);
    }
    if (!QDir().mkpath(outDir))
        throw EFOpenError(QStringLiteral("Cannot create folder \"%1\".").arg(outDir));
    for (qsizetype i = 0; i < positional.size(); ++i) {
        const std::unique_ptr<TBaggageStream> stream = baggage.CreateStream(positional[i]);
        ShowProgress(*stream);
        const QByteArray bytes = stream->ReadAll();
        const QString target = QDir(outDir).filePath(targets[i]);
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw EFOpenError(
                QStringLiteral("Cannot create file \"%1\". %2").arg(target, file.errorString()));
    }
    return 0;
}

int RunPack(const QStringList &args)
{
    const char *usage =
        "pack OUT [--version 2|3] [--compress] [--priority N] [--scramble PATTERN] FILE...";
    int version = 3;
    bool compress = false;
    int priority = 0;
    QList<QRegularExpression> scramble;
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--compress")) {
            compress = true;
        } else if (arg == QLatin1String("--version") && hasValue) {
            version = StrToInt(args[++i]);
            if (version != 2 && version != 3)
                throw EBaggage(QStringLiteral("--version must be 2 or 3"));
        } else if (arg == QLatin1String("--priority") && hasValue) {
            priority = StrToInt(args[++i]);
            if (priority < -128 || priority > 127)
                throw EBaggage(QStringLiteral("--priority must lie between -128 and 127"));
        } else if (arg == QLatin1String("--scramble") && hasValue) {
            scramble.append(
                QRegularExpression(QRegularExpression::wildcardToRegularExpression(args[++i]),
                                   QRegularExpression::CaseInsensitiveOption));
        } else if (arg.startsWith(QLatin1String("--"))) {
            return Usage(usage);
        } else {
            positional.append(arg);
        }
    }
    if (positional.size() < 2)
        return Usage(usage);
    const QString out = positional.takeFirst();

    TBaggageWriter writer(version);
    writer.SetCompressed(compress);
    writer.SetPriority(qint8(priority));
    if (version == 3)
        writer.SetBuildStamp(BuildStampNow());
    writer.SetScrambleKey(TBaggage().ScrambleKey());
    for (const QString &file : positional) {
        const QString name = QFileInfo(file).fileName();
        const QString problem = TBaggageWriter::NameProblem(name);
        if (!problem.isEmpty())
            throw EBaggage(QStringLiteral("cannot pack \"%1\": %2").arg(file, problem));
        TMemoryStream data;
        data.LoadFromFile(file);
        const bool scrambled = std::any_of(scramble.begin(), scramble.end(), [&](const auto &re) {
            return re.match(name).hasMatch();
        });
        writer.AddItem(name, data.Data(), scrambled);
    }
    writer.SaveToFile(out);
    return 0;
}

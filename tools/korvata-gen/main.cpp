// SPDX-License-Identifier: MIT
// korvata-gen: writes synthetic courses and plan archives (deterministic for a seed), and the
// small media files of the demo course.
#include "coursegenerator.h"

#include "baggage/baggage.h"
#include "baggage/baggagestream.h"
#include "util/commandline.h"
#include "util/errors.h"
#include "util/regularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

// Printed by main as a whole, to stdout when help was asked for and to stderr when there were no
// arguments. The help of a single command comes from that command's own TCommandLine, so a new
// option has to be described both here and in its AddOption call.
const char *const kUsage =
    "usage:\n"
    "  korvata-gen [--preset small|large] [--scale F] [--seed N] [--exercises N] [--dialogs N]\n"
    "              [--words N] [--features N] [--texts N] [--plans N] [--nodes-per-plan N]\n"
    "              [--unit-list FILE] [--name NAME.bag] --out DIR\n"
    "      writes DIR/NAME.bag (default course.bag), its core archive DIR/NAME_CORE.ZIP and,\n"
    "      with plans, DIR/plans.zip\n"
    "  korvata-gen --update-of DIR [--seed N] [--name NAME.bag] --out NEWDIR\n"
    "      writes a second version of the course generated into DIR to NEWDIR\n"
    "  korvata-gen media DIR FILE...\n"
    "      writes small .png pictures and .wav sounds of those names into DIR\n"
    "  korvata-gen COMMAND --help\n"
    "      the help of one command (\"generate\" for the first form)\n"
    "  korvata-gen --version\n";

// Outputs are named by file names only, so that nothing lands outside the output folder.
void CheckFileName(const TCommandLine &line, const QString &what, const QString &name)
{
    // "sub/a.bag", "." and ".." are refused, while "a..b" passes because the dots are only
    // compared with the whole name. The caller gives what as the label of the message, such as
    // "--name".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')))
        line.Fail(
            QStringLiteral("%1 \"%2\" is not a file name (no folders, no \"..\")").arg(what, name));
}

// The output folder, created when missing.
QDir OutputFolder(const QString &path)
{
    // mkpath also makes missing parents and succeeds for a folder that is already there, so
    // running again into the same folder works.
    if (!QDir().mkpath(path))
        throw Exception(QStringLiteral("Cannot create folder \"%1\"").arg(path));
    return QDir(path);
}

// Handles "media DIR FILE...". The folder is created only after each name has passed its check and
// has its bytes, so one bad name in the list leaves nothing behind on disk.
int RunMedia(const QStringList &args)
{
    TCommandLine line(QStringLiteral("korvata-gen media DIR FILE..."),
                      QStringLiteral("Writes small .png pictures and .wav sounds (a tenth of a "
                                     "second of silence) of the given file names into DIR."));
    // At least two positional arguments, DIR and one file, with no upper limit. False means the
    // run ends here with success, as after --help.
    if (!line.Parse(args, 2, -1))
        return 0;
    // The first positional argument is DIR: for "out a.png b.wav" the names are a.png and b.wav.
    const QStringList names = line.Positional().mid(1);
    // Everything is checked and made before the first file is written.
    QList<QByteArray> data;
    for (const QString &name : names) {
        CheckFileName(line, QStringLiteral("media"), name);
        data.append(GenerateMediaFile(name));
        // GenerateMediaFile reports an unsupported extension by returning no bytes, so a.txt is a
        // usage error and not an empty file.
        if (data.last().isEmpty())
            line.Fail(QStringLiteral("No media of the kind of %1 (use .png or .wav)").arg(name));
    }
    const QDir dir = OutputFolder(line.Positional().first());
    QList<TFileToSave> files;
    // names and data run in parallel: data[i] was made for names[i] in the loop above.
    for (qsizetype i = 0; i < names.size(); ++i)
        files.append({dir.filePath(names[i]), data[i]});
    SaveFiles(files);
    return 0;
}

// The record of how the course in the baggage at path was generated.
QByteArray GeneratorRecord(const QString &path)
{
    // Existence is tested separately from the file's kind, and an empty reason here then means
    // that the file is missing. Both tests come before the baggage is opened.
    if (const QString problem = NonRegularFileReason(path);
        !problem.isEmpty() || !QFileInfo::exists(path))
        throw Exception(
            QStringLiteral("\"%1\": %2")
                .arg(path, problem.isEmpty() ? QStringLiteral("No such file") : problem));
    TBaggage bag;
    bag.Initialize(QStringLiteral("/BAG=") + path);
    // Without this item there are no sizes and seed to rebuild the first version from, so a
    // baggage lacking it cannot be updated.
    if (!bag.FileExists(GeneratorRecordItem()))
        throw Exception(QStringLiteral("\"%1\" is no course written by korvata-gen").arg(path));
    const std::unique_ptr<TBaggageStream> stream = bag.CreateStream(GeneratorRecordItem());
    // The buffer gets its full size first because ReadBuffer writes straight into it.
    QByteArray text(qsizetype(stream->Size()), '\0');
    stream->ReadBuffer(text.data(), text.size());
    return text;
}

// Reads the whole file into memory. An empty file gives an empty array, which as a unit list means
// the generated structure.
QByteArray ReadInput(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    return file.readAll();
}

// A second version of a generated course, from the record of the first.
int RunUpdate(const TCommandLine &line)
{
    // These values come from the record in the first course. Only --seed, --name and --out may
    // accompany --update-of.
    for (const char *option : {"preset", "scale", "exercises", "dialogs", "words", "features",
                               "texts", "plans", "nodes-per-plan", "unit-list"})
        if (line.IsSet(QLatin1String(option)))
            line.Fail(QStringLiteral("--%1: --update-of takes the sizes of the course it updates")
                          .arg(QLatin1String(option)));
    // Testing IsSet instead of an empty value lets an explicit empty --name reach CheckFileName
    // and fail, not fall back to the default.
    const QString name = line.IsSet(QStringLiteral("name")) ? line.Value(QStringLiteral("name"))
                                                            : QStringLiteral("course.bag");
    CheckFileName(line, QStringLiteral("--name"), name);
    const QString out = line.Value(QStringLiteral("out"));
    if (out.isEmpty())
        line.Fail(QStringLiteral("--out is required"));
    const QDir first(line.Value(QStringLiteral("update-of")));
    // The first version is an input: it is never replaced.
    if (IsSameFile(first.path(), out))
        line.Fail(QStringLiteral("--out must be another folder than the course it updates"));
    // The same name serves for reading the first version and for writing the second, so a course
    // generated with --name needs that --name again here.
    TGeneratorSizes sizes = TGeneratorSizes::FromText(GeneratorRecord(first.filePath(name)));
    // With --update-of, --seed picks the changes and the recorded seed stays: --seed 7 sets
    // updateSeed to 7. The lowest value is 1 because an updateSeed of 0 means a first version.
    sizes.updateSeed =
        quint64(line.Integer(QStringLiteral("seed"), 1, 1, std::numeric_limits<qint64>::max()));
    // Set before BuildCourse, which stores the sizes in the new course; no plan archive is written
    // for an update.
    sizes.plans = 0;
    const QByteArray course = BuildCourse(sizes);
    const QByteArray core = BuildCoreArchive(name);
    const QDir dir = OutputFolder(out);
    SaveFiles({{dir.filePath(name), course}, {dir.filePath(CoreArchiveName(name)), core}});
    return 0;
}

// Builds the sizes in layers: preset, then single counts, then scale. With --preset large
// --dialogs 100 --scale 0.5, exercises go from 20,000 to 10,000 and dialogs from 100 to 50.
int RunGenerate(const QStringList &args)
{
    TCommandLine line(QStringLiteral("korvata-gen [options] --out DIR"),
                      QStringLiteral("Writes a synthetic course DIR/NAME.bag, its core archive "
                                     "DIR/NAME_CORE.ZIP and, with plans, its "
                                     "plan archive DIR/plans.zip; the same seed gives the same "
                                     "files."));
    const QString n = QStringLiteral("N");
    line.AddOption({QStringLiteral("preset")}, QStringLiteral("small (default) or large."),
                   QStringLiteral("small|large"));
    line.AddOption({QStringLiteral("scale")}, QStringLiteral("Multiplies every size."),
                   QStringLiteral("F"));
    line.AddOption({QStringLiteral("seed")}, QStringLiteral("Seed of the random data."), n);
    // The rows must stay in the order of targets below, which is indexed by the same i; a row
    // added here needs its field there.
    const char *const counts[][2] = {{"exercises", "Exercises."},
                                     {"dialogs", "Dialogs."},
                                     {"words", "Dictionary words."},
                                     {"features", "Features of each kind."},
                                     {"texts", "Textpool texts."},
                                     {"plans", "Plans in the archive (0: no archive)."},
                                     {"nodes-per-plan", "Nodes of each plan."}};
    for (const auto &count : counts)
        line.AddOption({QLatin1String(count[0])}, QLatin1String(count[1]), n);
    line.AddOption({QStringLiteral("name")},
                   QStringLiteral("File name of the course (default course.bag)."),
                   QStringLiteral("NAME.bag"));
    line.AddOption({QStringLiteral("unit-list")},
                   QStringLiteral("The course's structure from this unit list document."),
                   QStringLiteral("FILE"));
    line.AddOption({QStringLiteral("update-of")},
                   QStringLiteral("Write a second version of the course DIR/NAME.bag generated "
                                  "before: units added, exercises retired and moved, captions "
                                  "changed, as --seed chooses; no plans."),
                   QStringLiteral("DIR"));
    line.AddOption({QStringLiteral("out")}, QStringLiteral("Output folder (required)."),
                   QStringLiteral("DIR"));
    if (!line.Parse(args, 0, 0))
        return 0;
    // Branches off before any size is read, since RunUpdate takes its sizes from the first course
    // and gives --seed another meaning.
    if (line.IsSet(QStringLiteral("update-of")))
        return RunUpdate(line);

    TGeneratorSizes sizes;
    // No preset leaves the defaults of TGeneratorSizes, which are the small preset.
    const QString preset = line.Value(QStringLiteral("preset"));
    if (preset == QLatin1String("large"))
        sizes = TGeneratorSizes::Large();
    else if (!preset.isEmpty() && preset != QLatin1String("small"))
        line.Fail(QStringLiteral("--preset must be small or large"));
    const double scale = line.Float(QStringLiteral("scale"), 1.0);
    // Written as a negation so that NaN is refused too; "scale <= 0" would let it through.
    if (!(scale > 0))
        line.Fail(QStringLiteral("--scale must be above 0"));
    // The whole signed range is accepted and wraps into quint64, so -1 becomes
    // 18446744073709551615 and different seeds stay different.
    sizes.seed = quint64(line.Integer(QStringLiteral("seed"), qint64(sizes.seed),
                                      std::numeric_limits<qint64>::min(),
                                      std::numeric_limits<qint64>::max()));
    int *const targets[] = {&sizes.exercises, &sizes.dialogs, &sizes.words,       &sizes.features,
                            &sizes.texts,     &sizes.plans,   &sizes.nodesPerPlan};
    // The current value is the default, so an option not given keeps what the preset chose. The
    // upper bound makes the cast to int lossless.
    for (size_t i = 0; i < std::size(counts); ++i)
        *targets[i] = int(line.Integer(QLatin1String(counts[i][0]), *targets[i], 0, INT32_MAX));
    const QString out = line.Value(QStringLiteral("out"));
    if (out.isEmpty())
        line.Fail(QStringLiteral("--out is required"));
    const QString name = line.IsSet(QStringLiteral("name")) ? line.Value(QStringLiteral("name"))
                                                            : QStringLiteral("course.bag");
    CheckFileName(line, QStringLiteral("--name"), name);
    // Compared without case because on some file systems Plans.zip and plans.zip are one file, and
    // the course and the archive would then share it.
    if (name.compare(QLatin1String("plans.zip"), Qt::CaseInsensitive) == 0 && sizes.plans > 0)
        line.Fail(QStringLiteral("--name plans.zip is the plan archive's own name"));
    if (scale != 1.0)
        sizes = sizes.Scaled(scale);
    if (line.IsSet(QStringLiteral("unit-list")))
        sizes.unitList = ReadInput(line.Value(QStringLiteral("unit-list")));

    // Both files are made in memory and replace the old ones together.
    const QByteArray course = BuildCourse(sizes);
    // The plans refer to their course by name, so they get the same name the course is saved
    // under.
    const QByteArray plans = sizes.plans > 0 ? BuildPlans(sizes, name) : QByteArray();
    const QDir dir = OutputFolder(out);
    // The core archive beside the course lets the folder be served as it is.
    const QByteArray core = BuildCoreArchive(name);
    QList<TFileToSave> files = {{dir.filePath(name), course},
                                {dir.filePath(CoreArchiveName(name)), core}};
    // The same condition as for building the plans, so the empty placeholder is never saved.
    if (sizes.plans > 0)
        files.append({dir.filePath(QStringLiteral("plans.zip")), plans});
    SaveFiles(files);
    return 0;
}

} // namespace

// Chooses the command from the first argument and turns exceptions into exit codes: 0 for success,
// 2 for wrong usage, 1 for other failures such as an unreadable file.
int main(int argc, char **argv)
{
    // Must exist before arguments() is called, which needs the application object. mid(1) drops
    // the program name.
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") ||
        args.first() == QLatin1String("-h")) {
        std::fputs(kUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    if (args.first() == QLatin1String("--version")) {
        std::printf("korvata-gen %s\n", KORVATA_VERSION);
        return 0;
    }
    try {
        if (args.first() == QLatin1String("media"))
            return RunMedia(args.mid(1));
        // The word is optional and only removed, so both forms run the same code. It makes
        // "generate --help" reach the option list of RunGenerate, as a leading --help is answered
        // above with the general usage.
        if (args.first() == QLatin1String("generate"))
            args.removeFirst();
        return RunGenerate(args);
    } catch (const EUsage &e) {
        std::fprintf(stderr, "korvata-gen: %s\n", e.what());
        return 2;
    } catch (const Exception &e) {
        std::fprintf(stderr, "korvata-gen: %s\n", e.what());
        return 1;
    }
}

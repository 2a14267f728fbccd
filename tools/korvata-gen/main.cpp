// korvata-gen: writes synthetic courses and plan archives (deterministic for a seed), and the
// small media files of the demo course.
#include "coursegenerator.h"

#include "util/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

namespace {
const char *const kUsage =
    "usage:\n"
    "  korvata-gen [--preset small|large] [--scale F] [--seed N] [--exercises N] [--dialogs N]\n"
    "              [--words N] [--features N] [--texts N] [--plans N] [--nodes-per-plan N]\n"
    "              [--name NAME.bag] --out DIR\n"
    "      writes DIR/NAME.bag (default course.bag) and, with plans, DIR/plans.zip\n"
    "  korvata-gen media DIR FILE...\n"
    "      writes small .png pictures and .wav sounds of those names into DIR\n";

int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int RunMedia(const QStringList &args)
{
    if (args.size() < 2)
        return Usage();
    QDir dir(args[0]);
    if (!dir.mkpath(QStringLiteral(".")))
        throw Exception(QStringLiteral("Cannot create %1").arg(args[0]));
    for (const QString &name : args.mid(1)) {
        const QByteArray data = GenerateMediaFile(name);
        if (data.isEmpty())
            throw Exception(
                QStringLiteral("No media of the kind of %1 (use .png or .wav)").arg(name));
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            throw Exception(QStringLiteral("Cannot write %1").arg(file.fileName()));
    }
    return 0;
}

int RunGenerate(const QStringList &args)
{
    TGeneratorSizes sizes;
    double scale = 1.0;
    QString out;
    QString name = QStringLiteral("course.bag");
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (i + 1 >= args.size())
            return Usage();
        const QString value = args[++i];
        if (arg == QLatin1String("--preset")) {
            if (value == QLatin1String("large"))
                sizes = TGeneratorSizes::Large();
            else if (value == QLatin1String("small"))
                sizes = TGeneratorSizes();
            else
                return Usage();
        } else if (arg == QLatin1String("--scale")) {
            scale = StrToFloat(value);
        } else if (arg == QLatin1String("--seed")) {
            sizes.seed = quint64(StrToInt64(value));
        } else if (arg == QLatin1String("--exercises")) {
            sizes.exercises = StrToInt(value);
        } else if (arg == QLatin1String("--dialogs")) {
            sizes.dialogs = StrToInt(value);
        } else if (arg == QLatin1String("--words")) {
            sizes.words = StrToInt(value);
        } else if (arg == QLatin1String("--features")) {
            sizes.features = StrToInt(value);
        } else if (arg == QLatin1String("--texts")) {
            sizes.texts = StrToInt(value);
        } else if (arg == QLatin1String("--plans")) {
            sizes.plans = StrToInt(value);
        } else if (arg == QLatin1String("--nodes-per-plan")) {
            sizes.nodesPerPlan = StrToInt(value);
        } else if (arg == QLatin1String("--name")) {
            name = value;
        } else if (arg == QLatin1String("--out")) {
            out = value;
        } else {
            return Usage();
        }
    }
    if (out.isEmpty() || scale <= 0)
        return Usage();
    if (scale != 1.0)
        sizes = sizes.Scaled(scale);
    QDir dir(out);
    if (!dir.mkpath(QStringLiteral(".")))
        throw Exception(QStringLiteral("Cannot create %1").arg(out));
    GenerateCourse(sizes, dir.filePath(name));
    if (sizes.plans > 0)
        GeneratePlans(sizes, dir.filePath(QStringLiteral("plans.zip")), name);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help"))
        return args.isEmpty() ? Usage() : (std::fputs(kUsage, stdout), 0);
    try {
        if (args.first() == QLatin1String("media"))
            return RunMedia(args.mid(1));
        return RunGenerate(args);
    } catch (const Exception &e) {
        std::fprintf(stderr, "korvata-gen: %s\n", e.what());
        return 1;
    }
}

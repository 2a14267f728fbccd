// korvata-bag: inspects and builds baggage containers and course tables.
#include "commands.h"

#include "util/errors.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
const char *const kUsage =
    "usage:\n"
    "  korvata-bag list FILE\n"
    "  korvata-bag extract FILE ITEM... [-o DIR]\n"
    "  korvata-bag pack OUT [--version 2|3] [--compress] [--priority N] [--scramble PATTERN] "
    "FILE...\n"
    "  korvata-bag table IN.csv OUT.ADB\n"
    "  korvata-bag dump BAG TABLE\n"
    "  korvata-bag serve DIR [--bind ADDR] [--port N]\n";
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help")) {
        std::fputs(kUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    const QString command = args.takeFirst();
    try {
        if (command == QLatin1String("list"))
            return RunList(args);
        if (command == QLatin1String("extract"))
            return RunExtract(args);
        if (command == QLatin1String("pack"))
            return RunPack(args);
        if (command == QLatin1String("table"))
            return RunTable(args);
        if (command == QLatin1String("dump"))
            return RunDump(args);
        if (command == QLatin1String("serve"))
            return RunServe(args);
    } catch (const Exception &e) {
        std::fprintf(stderr, "korvata-bag: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "korvata-bag: unknown command \"%s\"\n%s", qPrintable(command), kUsage);
    return 2;
}

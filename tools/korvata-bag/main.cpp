// SPDX-License-Identifier: MIT
// korvata-bag: inspects and builds baggage containers and course tables.
#include "commands.h"

#include "util/commandline.h"
#include "util/errors.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// One row of the dispatch table. The entry point compares its first argument with word and hands
// the rest to run, whose return value becomes the exit status; synopsis serves the usage text
// only. Exit status 2 stands for a usage error, 1 for a run that failed with an exception.
struct Command
{
    const char *word;
    int (*run)(const QStringList &args);
    const char *synopsis; // after "korvata-bag "
};

// One line per command; each command's function reads its own options (see commands.h).
const Command kCommands[] = {
    {"list", RunList, "list FILE"},
    {"extract", RunExtract, "extract FILE ITEM... [-o DIR]"},
    {"pack", RunPack, kPackSynopsis},
    {"table", RunTable, "table IN.csv OUT.ADB"},
    {"dump", RunDump, "dump BAG TABLE"},
    {"mark-player", RunMarkPlayer, "mark-player FILE"},
    {"serve", RunServe, "serve DIR [--bind ADDR] [--port N]"},
};

QByteArray Usage()
{
    QByteArray text = "usage:\n";
    for (const Command &c : kCommands)
        text += QByteArray("  korvata-bag ") + c.synopsis + '\n';
    text += "  korvata-bag COMMAND --help\n";
    text += "  korvata-bag --version\n";
    return text;
}

} // namespace

void WriteStandardOutput(const QByteArray &bytes)
{
    // A short write need not set errno, so it is cleared first; otherwise the message could name
    // an older, unrelated error. If it is still 0 after a failure, EIO stands in.
    errno = 0;
    // The flush belongs to the check: small output may sit in the stdio buffer, and a full disk
    // then shows only when it is flushed.
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) ||
        std::fflush(stdout) != 0) {
        const int error = errno ? errno : EIO;
        throw EStreamError(QStringLiteral("Cannot write to standard output. %1")
                               .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") ||
        args.first() == QLatin1String("-h")) {
        // Asked-for help is a success on standard output; a call without arguments gets the same
        // text on standard error and status 2, so scripts notice it.
        std::fputs(Usage().constData(), args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    if (args.first() == QLatin1String("--version")) {
        std::printf("korvata-bag %s\n", KORVATA_VERSION);
        return 0;
    }
    const QString word = args.takeFirst();
    for (const Command &c : kCommands) {
        if (word != QLatin1String(c.word))
            continue;
        try {
            return c.run(args);
        } catch (const EUsage &e) {
            std::fprintf(stderr, "korvata-bag: %s\n", e.what());
            return 2;
        } catch (const Exception &e) {
            std::fprintf(stderr, "korvata-bag: %s\n", e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "korvata-bag: unknown command \"%s\"\n%s", qPrintable(word),
                 Usage().constData());
    return 2;
}

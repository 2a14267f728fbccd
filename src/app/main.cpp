// SPDX-License-Identifier: MIT
// The program entry: a headless command when the first argument is a command word, otherwise
// the designer's window on the files of the command line.
#include "cli/headlesscommands.h"
#include "gui/designerapplication.h"
#include "gui/embeddedfonts.h"
#include "gui/korvatadesignerform.h"
#include "gui/otherinstancehook.h"
#include "gui/printcommand.h"
#include "gui/translations.h"
#include "gui/windowmessages.h"
#include "instance/singleinstance.h"
#include "util/quitonsignals.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstring>

#ifdef KORVATA_JEMALLOC
// Pages freed by the allocator go back to the system after a quarter of a second instead of ten
// seconds: the resident size follows what the program holds (reading an archive frees each
// plan's documents and nodes in turn), without giving back pages that are about to be taken
// again at once. The plan nodes, half a million and more in a large archive, are 128-byte
// blocks: slabs of four pages instead of one hold them with a quarter of the allocator's own
// records per slab.
extern "C" {
extern const char *malloc_conf;
const char *malloc_conf = "dirty_decay_ms:250,slab_sizes:128-128:4";
}
#endif

namespace {
const char *const kCommandsHelp =
    "\n"
    "Commands (no window; COMMAND --help explains one):\n"
    "  compare  print a plan archive as CSV with what changed since an older copy\n"
    "  edit     apply tree edits to the plans of a plan archive\n"
    "  export   print the learning-path tree of a course or plan archive as CSV\n"
    "  migrate  move the plans of a plan archive onto a new version of their course\n"
    "  options  print a course's preferences\n"
    "  print    print the learning-path tree, every node expanded, into a PDF file\n";

// What "--help-all" adds: the window options that the toolkit reads itself.
const char *const kToolkitOptionsHelp =
    "\n"
    "Window options read by the toolkit:\n"
    "  -platform NAME   the display platform (xcb, wayland, offscreen)\n"
    "  -style STYLE     the widget style (Fusion, Windows)\n"
    "  -stylesheet FILE a style sheet for the widgets\n"
    "  -reverse         lays the window out from right to left\n"
    "  -display DISPLAY the X display to use\n"
    "  -qwindowgeometry GEOMETRY, -qwindowtitle TITLE, -qwindowicon FILE\n";

struct Command
{
    const char *word;
    int (*run)(const QStringList &);
    bool paints = false; // needs fonts and a paint device: runs under the offscreen display
};
constexpr Command kCommands[] = {
    {"compare", RunCompareCommand}, {"edit", RunEditCommand},
    {"export", RunExportCommand},   {"migrate", RunMigrateCommand},
    {"options", RunOptionsCommand}, {"print", RunPrintCommand, true},
};

const Command *FindCommand(const char *word)
{
    for (const Command &c : kCommands)
        if (std::strcmp(word, c.word) == 0)
            return &c;
    return nullptr;
}

// Whether a single-dash option of Qt's application object is followed by its value.
bool TakesValue(const QString &option)
{
    static const char *const kWithValue[] = {
        "-style",
        "-stylesheet",
        "-platform",
        "-platformpluginpath",
        "-platformtheme",
        "-plugin",
        "-qwindowgeometry",
        "-qwindowicon",
        "-qwindowtitle",
        "-qmljsdebugger",
        "-session",
        "-display",
        "-geometry",
        "-title",
        "-name",
    };
    for (const char *name : kWithValue)
        if (option == QLatin1String(name))
            return true;
    return false;
}

// The help and version switches of our own that are written with one dash ("-h", "-v"); every
// other single-dash argument is one of Qt's.
bool IsOwnShortOption(const QString &arg)
{
    return arg == QLatin1String("-h") || arg == QLatin1String("-v");
}

// A bare word that is neither a file nor a switch: a command word typed wrong.
bool LooksLikeCommandWord(const QString &arg)
{
    if (arg.isEmpty() || arg.startsWith(QLatin1Char('/')) || arg.startsWith(QLatin1Char('-')) ||
        arg.contains(QLatin1Char('.')) || arg.contains(QLatin1Char(',')) || QFileInfo::exists(arg))
        return false;
    for (QChar c : arg)
        if (!c.isLetter())
            return false;
    return true;
}

// Checks the window's command line: "--help", "--version", unknown "--" options and mistyped
// command words. The files and the "/" switches stay in the arguments for the window. Returns
// the exit code to end with, or -1 to start the window.
int CheckWindowArguments(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Opens courses (.bag), plan archives (.zip) and plan documents (.xml)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("The first file with a known ending is opened. Switches: /ALLOWINSTANCE "
                       "(a second window), /TAGGED, /BAG=NAME (a baggage to open)."),
        QStringLiteral("[FILE...] [/ALLOWINSTANCE] [/TAGGED] [/BAG=...]"));
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "korvata-designer: %s\n", qPrintable(parser.errorText()));
        std::fputs("usage: korvata-designer [FILE...] | COMMAND [ARGS...] (see --help)\n", stderr);
        return 2;
    }
    const bool helpAll = parser.isSet(QStringLiteral("help-all"));
    if (parser.isSet(QStringLiteral("help")) || helpAll) {
        // The parser names the program by its path; the help names it by its name.
        const QString help = parser.helpText();
        std::fputs("Usage: korvata-designer", stdout);
        std::fputs(qPrintable(help.mid(help.indexOf(QLatin1Char(' '), 7))), stdout);
        std::fputs(kCommandsHelp, stdout);
        if (helpAll)
            std::fputs(kToolkitOptionsHelp, stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("korvata-designer %s\n", KORVATA_VERSION);
        return 0;
    }
    const QStringList files = parser.positionalArguments();
    if (!files.isEmpty() && LooksLikeCommandWord(files.first())) {
        std::fprintf(stderr, "korvata-designer: unknown command \"%s\"\n%s",
                     qPrintable(files.first()), kCommandsHelp);
        return 2;
    }
    return -1;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc > 1) {
        if (const Command *command = FindCommand(argv[1])) {
            if (!command->paints) {
                QCoreApplication app(argc, argv);
                return command->run(app.arguments().mid(2));
            }
            // A headless command never shows a window: it needs no display.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            QApplication app(argc, argv);
            return command->run(app.arguments().mid(2));
        }
        QCoreApplication::setApplicationName(QStringLiteral("korvata-designer"));
        QCoreApplication::setApplicationVersion(QStringLiteral(KORVATA_VERSION));
        // Single-dash arguments belong to Qt ("-platform", "-style") and go to the application,
        // with the value of those that take one ("-style Fusion").
        QStringList arguments;
        for (int i = 0; i < argc; ++i) {
            const QString arg = QString::fromLocal8Bit(argv[i]);
            if (arg == QLatin1String("-?"))
                arguments << QStringLiteral("--help"); // the parser knows "-?" on Windows only
            else if (i == 0 || !arg.startsWith(QLatin1Char('-')) ||
                     arg.startsWith(QLatin1String("--")) || IsOwnShortOption(arg))
                arguments << arg;
            else if (TakesValue(arg))
                ++i;
        }
        if (const int rc = CheckWindowArguments(arguments); rc >= 0)
            return rc;
    }
    // Unit start-up: the window messages are registered before any window exists.
    RegisterWindowMessages();

    TDesignerApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Korvata Designer"));
    // The desktop entry's name: the window's application id (Wayland) and its class (X11).
    QGuiApplication::setDesktopFileName(QStringLiteral("korvata-designer"));
    // Qt's dialogs and the window's texts in the user's language.
    TTranslations translations{QLocale()};
    InstallMessageBoxHandler();
    TSingleInstance instance;
    if (const int rc = TakeInstanceRole(instance, app.arguments()); rc >= 0)
        return rc;
    // SIGINT, SIGTERM and SIGHUP end the window as quitting does, leaving no socket or lock behind.
    TQuitOnSignals quitOnSignals;
    TEmbeddedFonts fonts;
    fonts.InstallEmbeddedFonts();
    TKorvataDesignerForm window;
    TOtherInstanceHook hook(
        instance, window, window.Document(), [&window] { return window.FormCloseQuery(); },
        [&window](const QStringList &commandLine) { window.OpenCommandFiles(commandLine); });
    window.show();
    return app.exec();
}

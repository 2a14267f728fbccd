#include "gui/designerapplication.h"
#include "cli/headlesscommands.h"
#include "gui/korvatadesignerform.h"
#include "gui/windowmessages.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#ifdef KORVATA_JEMALLOC
// Pages freed by the allocator go back to the system after a second instead of ten
// seconds: the resident size follows what the program holds, without giving back pages that are
// about to be taken again.
extern "C" {
extern const char *malloc_conf;
const char *malloc_conf = "dirty_decay_ms:1000";
}
#endif

namespace {
const char *const kHelp =
    "usage: korvata-designer [FILE...] [/ALLOWINSTANCE] [/TAGGED] [/BAG=...]\n"
    "       korvata-designer COMMAND [ARGS...]\n"
    "\n"
    "Opens courses (.bag), plan archives (.zip) and plan documents (.xml).\n"
    "\n"
    "Commands (no window):\n"
    "  export [--group courses|users] [--sort COLUMN[:desc]] [--show-ids] [-o FILE] FILE...\n"
    "                 print the tree as CSV\n"
    "  options [--all] COURSE.bag\n"
    "                 print the course's preferences\n"
    "\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

using Command = int (*)(const QStringList &);

Command headlessCommand(const char *word)
{
    if (std::strcmp(word, "export") == 0)
        return RunExportCommand;
    if (std::strcmp(word, "options") == 0)
        return RunOptionsCommand;
    return nullptr;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("korvata-designer %s\n", KORVATA_VERSION);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc > 1) {
        if (Command command = headlessCommand(argv[1])) {
            QCoreApplication app(argc, argv);
            return command(app.arguments().mid(2));
        }
    }
    // Unit start-up: the window messages are registered before any window exists.
    RegisterWindowMessages();

    TDesignerApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Korvata Designer"));
    InstallMessageBoxHandler();
    TKorvataDesignerForm window;
    window.show();
    return app.exec();
}

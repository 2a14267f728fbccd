#include "app/headlesscommands.h"

#include <cstdio>

int RunExportCommand(const QStringList &)
{
    std::fputs("korvata-designer: export is not available yet\n", stderr);
    return 1;
}

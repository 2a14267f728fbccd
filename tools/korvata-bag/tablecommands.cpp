#include "commands.h"

#include <cstdio>

int RunTable(const QStringList &)
{
    std::fputs("korvata-bag: not available in this build\n", stderr);
    return 1;
}

int RunDump(const QStringList &)
{
    std::fputs("korvata-bag: not available in this build\n", stderr);
    return 1;
}


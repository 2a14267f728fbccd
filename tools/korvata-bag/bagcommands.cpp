#include "commands.h"

#include <cstdio>

int RunList(const QStringList &)
{
    std::fputs("korvata-bag: not available in this build\n", stderr);
    return 1;
}

int RunExtract(const QStringList &)
{
    std::fputs("korvata-bag: not available in this build\n", stderr);
    return 1;
}

int RunPack(const QStringList &)
{
    std::fputs("korvata-bag: not available in this build\n", stderr);
    return 1;
}


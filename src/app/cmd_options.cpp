/*
 * Prints a fixed message to standard error and returns 1, whatever the arguments.
 */
#include "app/headlesscommands.h"

#include <cstdio>

int RunOptionsCommand(const QStringList &)
{
    std::fputs("korvata-designer: options is not available yet\n", stderr);
    return 1;
}

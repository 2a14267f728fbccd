// SPDX-License-Identifier: MIT
// korvata-bag mark-player FILE: appends the integrity trailer to a player program.
#include "commands.h"

#include "launch/playerintegrity.h"

#include <cstdio>

int RunMarkPlayer(const QStringList &args)
{
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
        std::fputs("usage: korvata-bag mark-player FILE\n", stderr);
        return 2;
    }
    MarkPlayerFile(args.first());
    return 0;
}

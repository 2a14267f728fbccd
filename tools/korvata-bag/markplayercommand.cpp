// SPDX-License-Identifier: MIT
// korvata-bag mark-player FILE: appends the integrity trailer to a player program.
#include "commands.h"

#include "launch/playerintegrity.h"
#include "util/commandline.h"

int RunMarkPlayer(const QStringList &args)
{
    TCommandLine line(QStringLiteral("korvata-bag mark-player FILE"),
                      QStringLiteral("Appends the integrity trailer to a player program, which "
                                     "the designer checks before it starts the player."));
    if (!line.Parse(args, 1, 1))
        return 0;
    MarkPlayerFile(line.Positional().first());
    return 0;
}

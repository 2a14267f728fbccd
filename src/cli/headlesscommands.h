// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

// Commands that run without a window when the first argument is a command word. Each gets the
// arguments after the word and returns the exit code; messages go to standard error.

// export [--group courses|users] [--sort COLUMN[:desc]] [--show-ids] [-o FILE] FILE...
int RunExportCommand(const QStringList &args);
// edit ARCHIVE.zip [--plan NAME]... [-o OUT.zip] [--dry-run] OPERATION...
int RunEditCommand(const QStringList &args);
// options [--all] COURSE.bag
int RunOptionsCommand(const QStringList &args);
// compare OLD NEW [--group courses|users] [--learner TEXT] [--changed] [--summary]
//         [--stalled N] [--show-ids] [-o FILE]
int RunCompareCommand(const QStringList &args);

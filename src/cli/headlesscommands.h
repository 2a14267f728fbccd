// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

// Commands that run without a window when the first argument is a command word. Each gets the
// arguments after the word and returns the exit code; messages go to standard error.

// export [--group courses|users] [--sort COLUMN[:desc]] [--show-ids] [-o FILE] FILE...
int RunExportCommand(const QStringList &args);
// edit ARCHIVE.zip [--plan NAME]... [-o OUT.zip] [--dry-run] OPERATION...
int RunEditCommand(const QStringList &args);
// migrate ARCHIVE.zip --to NEW.bag[,...] [--from OLD.bag[,...]] [--plan NAME]... [-o OUT.zip]
//         [--dry-run]
int RunMigrateCommand(const QStringList &args);
// options [--all] COURSE.bag
int RunOptionsCommand(const QStringList &args);

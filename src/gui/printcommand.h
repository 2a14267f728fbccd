// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

// print [--group courses|users] [--selected PATH]... [--page-size A4|Letter] [--landscape]
//       [--no-fit] -o OUT.pdf FILE...
// Prints the learning-path tree with every node expanded into a PDF file, as the window prints
// it. Needs an application object with a (possibly offscreen) display.
int RunPrintCommand(const QStringList &args);

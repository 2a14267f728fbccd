// SPDX-License-Identifier: MIT
// Runs the export on its arguments in a process of its own and prints the peak resident size
// before and after it, in KiB ("<before> <after>"), so that a test can see what the export's
// reading cost without its own memory in the figure.
#include "cli/headlesscommands.h"

#include <QCoreApplication>
#include <cstdio>
#include <sys/resource.h>

namespace {
long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const long before = PeakKiB();
    const int code = RunExportCommand(app.arguments().mid(1));
    std::printf("%ld %ld\n", before, PeakKiB());
    return code;
}

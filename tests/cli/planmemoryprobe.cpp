// SPDX-License-Identifier: MIT
// Runs the export on its arguments in a process of its own and prints the peak resident size
// before and after it, in KiB ("<before> <after>"), so that a test can see what the export's
// reading cost without its own memory in the figure.
//
// Linux hands a process's peak resident size on through fork and exec, so a probe started by
// a test that has just written a large document would start with the test's peak. The probe
// therefore runs the export in a child of its own, whose inherited peak is only the probe's.
#include "cli/headlesscommands.h"

#include <QCoreApplication>
#include <QProcess>
#include <cstdio>
#include <sys/resource.h>

namespace {
long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

const QString kMeasured = QStringLiteral("--measured");
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) != kMeasured) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), QStringList{kMeasured} + args);
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
            return 3;
        return child.exitCode();
    }
    args.removeFirst();
    const long before = PeakKiB();
    const int code = RunExportCommand(args);
    std::printf("%ld %ld\n", before, PeakKiB());
    return code;
}

// SPDX-License-Identifier: MIT
#include "support/testprocessfolders.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kRootVariable[] = "KORVATA_TEST_ROOT";

// Removes the process's folder at exit, only in the process that made it.
struct FolderRemover
{
    std::string root;
    pid_t owner = 0;
    ~FolderRemover()
    {
        if (!root.empty() && owner == ::getpid())
            QDir(QFile::decodeName(root.c_str())).removeRecursively();
    }
};

FolderRemover &Remover()
{
    static FolderRemover remover;
    return remover;
}

std::string MakeRoot()
{
    const QByteArray base =
        qEnvironmentVariableIsEmpty("TMPDIR") ? QByteArray("/tmp") : qgetenv("TMPDIR");
    std::string pattern = base.toStdString() + "/test-process-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

void SetFolder(const std::string &root, const char *variable, const char *name)
{
    const std::string folder = root + "/" + name;
    if (::mkdir(folder.c_str(), 0700) != 0) {
        std::perror(folder.c_str());
        std::abort();
    }
    qputenv(variable, QByteArray::fromStdString(folder));
}

// The programs a test starts inherit this: the address sanitizer's guess at a thread-local
// block that starts 16 bytes into a page reads a header today's C library no longer writes, and
// the leak check at the program's end then scans a made-up range and crashes. Where the blocks
// land depends on every allocation before them, so any change may hit it; the guess is left off.
void LeaveThreadLocalGuessOff()
{
    const QByteArray option("intercept_tls_get_addr=0");
    QByteArray options = qgetenv("ASAN_OPTIONS");
    if (options.contains(option))
        return;
    qputenv("ASAN_OPTIONS", options.isEmpty() ? option : options + ':' + option);
}

} // namespace

void PrepareTestProcessFolders()
{
    if (!qEnvironmentVariableIsEmpty(kRootVariable))
        return;
    const std::string root = MakeRoot();
    Remover().root = root;
    Remover().owner = ::getpid();
    qputenv(kRootVariable, QByteArray::fromStdString(root));
    SetFolder(root, "HOME", "home");
    SetFolder(root, "XDG_CONFIG_HOME", "config");
    SetFolder(root, "XDG_CACHE_HOME", "cache");
    SetFolder(root, "XDG_DATA_HOME", "data");
    SetFolder(root, "XDG_STATE_HOME", "state");
    SetFolder(root, "XDG_RUNTIME_DIR", "runtime");
    SetFolder(root, "TMPDIR", "tmp");
    LeaveThreadLocalGuessOff();
}

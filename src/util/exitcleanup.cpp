// SPDX-License-Identifier: MIT
#include "util/exitcleanup.h"

#include <QFile>
#include <QStringList>

#include <mutex>
#include <unistd.h>

namespace {
struct Registry
{
    std::mutex mutex;
    QStringList paths;
    pid_t owner = ::getpid();
    // Runs among the static destructors of exit(); a forked child that ends leaves its parent's
    // files alone.
    ~Registry()
    {
        if (owner != ::getpid())
            return;
        for (const QString &path : std::as_const(paths))
            ::unlink(QFile::encodeName(path).constData());
    }
};

Registry &Files()
{
    static Registry registry;
    return registry;
}
} // namespace

void RemoveAtExit(const QString &path)
{
    Registry &registry = Files();
    const std::lock_guard lock(registry.mutex);
    registry.paths.append(path);
}

void ForgetAtExit(const QString &path)
{
    Registry &registry = Files();
    const std::lock_guard lock(registry.mutex);
    registry.paths.removeOne(path);
}

// SPDX-License-Identifier: MIT
#include "util/atomicfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The file a path finally names: links are followed, so that writing replaces their target.
QByteArray targetOf(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        // A dangling link is replaced by the file it names, as writing through it would.
        return QFile::encodeName(target.isEmpty() ? info.symLinkTarget() : target);
    }
    return QFile::encodeName(path);
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}
} // namespace

TAtomicFile::TAtomicFile(const QString &path) : m_path(path), m_target(targetOf(path)) {}

TAtomicFile::~TAtomicFile()
{
    Cancel();
}

bool TAtomicFile::fail(int error)
{
    if (m_error.isEmpty())
        m_error = QString::fromLocal8Bit(std::strerror(error ? error : EIO));
    return false;
}

bool TAtomicFile::Open()
{
    if (m_target.isEmpty())
        return fail(ENOENT);
    // A read-only file is the user's to keep. Renaming over it would succeed where writing to
    // it would not (and for the superuser writing would too), so its mode decides.
    struct stat st
    {
    };
    if (::stat(m_target.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
         ::access(m_target.constData(), W_OK) != 0))
        return fail(EACCES);
    // An unnamed file in the target's folder: a killed process leaves nothing behind. It gets
    // a name only when it is complete.
    const qsizetype slash = m_target.lastIndexOf('/');
    const QByteArray folder =
        slash < 0 ? QByteArray(".") : m_target.left(qMax<qsizetype>(slash, 1));
    // Naming it later goes through /proc, which a confined process may lack.
    if (::access("/proc/self/fd", X_OK) == 0) {
        m_fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            return true;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return fail(errno);
    }
    // A file system without unnamed files: a named temporary file beside the target.
    QByteArray name = m_target + ".XXXXXX";
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0)
        return fail(errno);
    m_temporary = name;
    return true;
}

bool TAtomicFile::giveName()
{
    if (!m_temporary.isEmpty())
        return true;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name =
            m_target + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) ==
            0) {
            m_temporary = name;
            return true;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST);
}

bool TAtomicFile::Write(const char *data, qint64 size)
{
    if (m_fd < 0)
        return fail(m_error.isEmpty() ? EBADF : 0);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        data += n;
        size -= n;
    }
    return true;
}

bool TAtomicFile::Commit()
{
    if (m_fd < 0)
        return fail(m_error.isEmpty() ? EBADF : 0);
    // The permissions of the file replaced, or those a new file gets.
    struct stat st
    {
    };
    const mode_t mode =
        ::stat(m_target.constData(), &st) == 0 ? st.st_mode & 07777 : 0666 & ~currentUmask();
    if (::fchmod(m_fd, mode) != 0 || ::fsync(m_fd) != 0) {
        const int error = errno;
        Cancel();
        return fail(error);
    }
    if (!giveName()) {
        Cancel();
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 || ::rename(m_temporary.constData(), m_target.constData()) != 0) {
        const int error = errno;
        ::unlink(m_temporary.constData());
        m_temporary.clear();
        return fail(error);
    }
    m_temporary.clear();
    return true;
}

void TAtomicFile::Cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
}

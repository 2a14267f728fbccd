// SPDX-License-Identifier: MIT
#include "util/regularfile.h"

#include "util/atomicfile.h"
#include "util/errors.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// strerror gives text in the locale's encoding, hence fromLocal8Bit. Callers pass errno at once,
// before another call can change it.
QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// An empty result means a regular file, so callers test the reason itself instead of a separate
// flag. A directory gets the system's own text for EISDIR, the other kinds a fixed one.
QString kindReason(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISDIR(mode))
        return systemText(EISDIR);
    if (S_ISFIFO(mode))
        return QStringLiteral("Is a FIFO, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("Is a device, not a regular file");
    if (S_ISSOCK(mode))
        return QStringLiteral("Is a socket, not a regular file");
    return QStringLiteral("Not a regular file");
}

QString absolute(const QString &path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

const QString kAlsoInput = QStringLiteral("It is also an input of the command.");

// The files recorded while a TReadFiles lives (one at a time: a command's).
std::mutex g_readMutex;
// Null while no TReadFiles lives, which turns Note into a no-op. Read and changed only under
// g_readMutex.
std::set<std::pair<dev_t, ino_t>> *g_readFiles = nullptr;

[[noreturn]] void cannotOpen(const QString &path, const QString &reason)
{
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(absolute(path), reason));
}

} // namespace

int OpenRegularFileDescriptor(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // An empty name can't name a file, so it is reported with the same text as a missing one.
    if (name.isEmpty())
        cannotOpen(path, systemText(ENOENT));
    // Looked at before opening, since opening some devices already has an effect.
    struct stat st
    {
    };
    if (::stat(name.constData(), &st) != 0)
        cannotOpen(path, systemText(errno));
    if (!S_ISREG(st.st_mode))
        cannotOpen(path, kindReason(st.st_mode));
    // Without O_NONBLOCK a FIFO put in place meanwhile would block the open until a writer came.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        cannotOpen(path, systemText(errno));
    // The path may have been replaced between stat and open, so the kind is checked again on the
    // descriptor, which can no longer change its file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const QString reason = kindReason(st.st_mode);
        ::close(fd);
        // If fstat itself failed, st still holds the regular mode from the earlier stat, so the
        // reason is empty and EIO's text stands in.
        cannotOpen(path, reason.isEmpty() ? systemText(EIO) : reason);
    }
    // O_NONBLOCK was needed only for the open; callers are promised blocking reads.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Recorded only now, so that refused paths never count as inputs.
    TReadFiles::Note(fd);
    return fd;
}

void OpenRegularFile(QFile &file, const QString &path)
{
    const int fd = OpenRegularFileDescriptor(path);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // The reason is copied before the descriptor is closed, and both happen before cannotOpen
        // throws.
        const QString reason = file.errorString();
        ::close(fd);
        cannotOpen(path, reason);
    }
}

QString NonRegularFileReason(const QString &path)
{
    struct stat st
    {
    };
    const QByteArray name = QFile::encodeName(path);
    // Any failure of stat gives an empty reason, not only a missing path; opening or creating the
    // file then reports the error.
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0)
        return QString();
    return kindReason(st.st_mode);
}

void CheckOutputFile(const QString &output, const QStringList &inputs)
{
    QString reason = NonRegularFileReason(output);
    // The first reason found stays: an output that is a directory is reported as such even if it
    // is also listed as an input.
    for (const QString &input : inputs)
        if (reason.isEmpty() && IsSameFile(output, input))
            reason = kAlsoInput;
    if (!reason.isEmpty())
        throw EFOpenError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(absolute(output), reason));
}

TReadFiles::TReadFiles()
{
    const std::lock_guard lock(g_readMutex);
    g_readFiles = new std::set<std::pair<dev_t, ino_t>>;
}

TReadFiles::~TReadFiles()
{
    const std::lock_guard lock(g_readMutex);
    // The pointer is nulled under the same lock, so a later Note finds no set instead of a deleted
    // one.
    delete std::exchange(g_readFiles, nullptr);
}

void TReadFiles::Note(int fd)
{
    const std::lock_guard lock(g_readMutex);
    struct stat st
    {
    };
    if (g_readFiles && fd >= 0 && ::fstat(fd, &st) == 0)
        g_readFiles->insert({st.st_dev, st.st_ino});
}

void TReadFiles::CheckOutput(const QString &output) const
{
    struct stat st
    {
    };
    const QByteArray name = QFile::encodeName(output);
    // An output that does not exist yet cannot be one of the files read.
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0)
        return;
    const std::lock_guard lock(g_readMutex);
    // Compared by device and inode, so a link to a file that was read is refused too.
    if (g_readFiles && g_readFiles->count({st.st_dev, st.st_ino}))
        throw EFOpenError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(absolute(output), kAlsoInput));
}

bool IsSameFile(const QString &a, const QString &b)
{
    struct stat sa
    {
    };
    struct stat sb
    {
    };
    const QByteArray na = QFile::encodeName(a);
    const QByteArray nb = QFile::encodeName(b);
    if (na.isEmpty() || nb.isEmpty() || ::stat(na.constData(), &sa) != 0 ||
        ::stat(nb.constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void SaveFiles(const QList<TFileToSave> &files)
{
    // All outputs are checked before the first temporary file is made. No inputs are passed, so
    // only the kind is checked here; comparing with inputs is left to the caller.
    for (const TFileToSave &f : files)
        CheckOutputFile(f.path);
    const auto cannotCreate = [](const TAtomicFile &file) {
        return EFOpenError(QStringLiteral("Cannot create file \"%1\". %2")
                               .arg(absolute(file.Path()), file.ErrorString()));
    };
    // Unfinished saves are cancelled by their destructors, which removes their temporary files.
    std::vector<std::unique_ptr<TAtomicFile>> saves;
    for (const TFileToSave &f : files) {
        auto file = std::make_unique<TAtomicFile>(f.path);
        if (!file->Open() || !file->Write(f.bytes.constData(), f.bytes.size()))
            throw cannotCreate(*file);
        // Kept open without committing: if the second of three files fails to write, unwinding
        // destroys the first one's save and its output stays untouched.
        saves.push_back(std::move(file));
    }
    for (const std::unique_ptr<TAtomicFile> &file : saves)
        if (!file->Commit())
            throw cannotCreate(*file);
}

// SPDX-License-Identifier: MIT
#include "util/regularfile.h"

#include "util/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// An empty result stands for a regular file, and callers test for that instead of looking at the
// mode again.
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

[[noreturn]] void cannotOpen(const QString &path, const QString &reason)
{
    // Both values go into one arg call, so a path that contains "%2" keeps it; with chained calls
    // the reason would be put into the path as well.
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(absolute(path), reason));
}

} // namespace

int OpenRegularFileDescriptor(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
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
    // The path may name another file by now, so the check is repeated on the descriptor, which can
    // no longer change its target.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const QString reason = kindReason(st.st_mode);
        ::close(fd);
        // An empty reason here means that fstat itself failed while st still held the regular mode
        // from the first look.
        cannotOpen(path, reason.isEmpty() ? systemText(EIO) : reason);
    }
    // The flag was needed for the open alone. F_SETFL sets the status flags as a whole, so the
    // current ones are read first and kept.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

void OpenRegularFile(QFile &file, const QString &path)
{
    const int fd = OpenRegularFileDescriptor(path);
    // The descriptor passes to file only when this open succeeds; until then it has to be closed
    // here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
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
    // Any failure of stat gives an empty reason, not just a missing path, so CheckOutputFile lets
    // a new output through.
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0)
        return QString();
    return kindReason(st.st_mode);
}

void CheckOutputFile(const QString &output, const QStringList &inputs)
{
    QString reason = NonRegularFileReason(output);
    // What the output is takes precedence: once a reason is set, no input is compared any more.
    for (const QString &input : inputs)
        if (reason.isEmpty() && IsSameFile(output, input))
            reason = QStringLiteral("It is also an input of the command.");
    if (!reason.isEmpty())
        throw EFOpenError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(absolute(output), reason));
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
    // Inode numbers are unique only within one device, so both must match.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Works in three passes: check all paths, write all temporary files, then commit. If the second of
// two files cannot be written, the exception leaves before the first commit, and both outputs keep
// their old content.
void SaveFiles(const QList<TFileToSave> &files)
{
    for (const TFileToSave &f : files)
        CheckOutputFile(f.path);
    const auto cannotCreate = [](const QSaveFile &file) {
        return EFOpenError(QStringLiteral("Cannot create file \"%1\". %2")
                               .arg(absolute(file.fileName()), file.errorString()));
    };
    // Unfinished saves are cancelled by their destructors, which removes their temporary files.
    std::vector<std::unique_ptr<QSaveFile>> saves;
    for (const TFileToSave &f : files) {
        auto file = std::make_unique<QSaveFile>(f.path);
        // The flush hands buffered bytes to the system now, so that a full disk shows up while no
        // output has been replaced yet.
        if (!file->open(QIODevice::WriteOnly) ||
            file->write(f.bytes.constData(), f.bytes.size()) != f.bytes.size() || !file->flush())
            throw cannotCreate(*file);
        saves.push_back(std::move(file));
    }
    for (const std::unique_ptr<QSaveFile> &file : saves)
        if (!file->commit())
            throw cannotCreate(*file);
}

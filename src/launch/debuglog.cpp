// SPDX-License-Identifier: MIT
#include "launch/debuglog.h"

#include "util/folders.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Opens the log for writing, emptied, when it is a regular file of this user or does not exist.
// A link or a file of someone else planted under the name in the shared temporary folder is
// not written: -1, with foreign set.
int OpenOwnLog(const QString &path, bool &foreign)
{
    foreign = false;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        foreign = errno == ELOOP;
        return -1;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        foreign = true;
        ::close(fd);
        return -1;
    }
    if (::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

// Keeps log lines in memory, announces each by signal and, once logging is on, writes it to a file
// too. Lines added before that stay in memory only.
TDebugLog::TDebugLog(QObject *parent)
    : QObject(parent), m_fileName(TempFolder() + QStringLiteral("/qzLaunch.log"))
{
}

void TDebugLog::Add(const QString &line)
{
    m_lines.append(line);
    if (m_logging) {
        if (!m_file.isOpen()) {
            bool foreign = false;
            int fd = OpenOwnLog(m_fileName, foreign);
            // The name is someone else's: the log goes to the user's private folder instead.
            if (fd < 0 && foreign)
                fd = OpenOwnLog(PrivateRuntimeFolder() + QStringLiteral("/qzLaunch.log"), foreign);
            // A log that cannot be written must not keep the player from starting.
            if (fd < 0 || !m_file.open(fd, QIODevice::WriteOnly | QIODevice::Text,
                                       QFileDevice::AutoCloseHandle)) {
                if (fd >= 0)
                    ::close(fd);
                m_logging = false;
            }
        }
        if (m_file.isOpen()) {
            m_file.write(line.toUtf8() + '\n');
            m_file.flush();
        }
    }
    Q_EMIT LineAdded(line);
}

void TDebugLog::Clear()
{
    m_lines.clear();
    Q_EMIT Cleared();
}

void TDebugLog::StartLogging()
{
    m_logging = true;
}

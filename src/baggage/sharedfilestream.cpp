#include "baggage/sharedfilestream.h"

#include "util/errors.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A mapped file that shrinks under its mapping raises SIGBUS on access to the pages past its
// new end. Copies from a mapping run under a guard: a fault there jumps back to the copy,
// which then reports failure; every other SIGBUS goes to the handler that was there before.
thread_local sigjmp_buf *t_faultJump = nullptr;
struct sigaction g_previousBusAction
{
};

void OnBusError(int signal, siginfo_t *info, void *context)
{
    if (sigjmp_buf *jump = t_faultJump) {
        t_faultJump = nullptr;
        siglongjmp(*jump, 1);
    }
    const struct sigaction &previous = g_previousBusAction;
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
        previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
               previous.sa_handler) {
        previous.sa_handler(signal);
    } else if (previous.sa_handler == SIG_IGN && info && info->si_code <= 0) {
        // Sent by a process and ignored before: still ignored.
    } else {
        // The default action: end the process as if no handler had been installed.
        ::signal(SIGBUS, SIG_DFL);
        ::raise(SIGBUS);
    }
}

void InstallBusGuard()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action
        {
        };
        action.sa_sigaction = OnBusError;
        // SA_NODEFER: the jump out of the handler must not leave SIGBUS blocked, since the
        // guard does not save and restore the signal mask (that would be a system call).
        action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previousBusAction);
    });
}

// Copies from a mapping; false when the source pages no longer exist.
bool GuardedCopy(void *destination, const char *source, size_t count)
{
    sigjmp_buf jump;
    if (sigsetjmp(jump, 0) != 0)
        return false;
    t_faultJump = &jump;
    // Keep the copy strictly between arming and disarming the guard.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(destination, source, count);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_faultJump = nullptr;
    return true;
}

} // namespace

TSharedFileHandle::TSharedFileHandle(const QString &fileName) : m_fileName(fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    m_fd = path.isEmpty() ? -1 : ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    struct stat st
    {
    };
    if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(m_fd);
        m_fd = -1;
        errno = EISDIR;
    }
    if (m_fd < 0) {
        const int error = path.isEmpty() ? ENOENT : errno;
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2")
                .arg(path.isEmpty() ? QString() : QFileInfo(fileName).absoluteFilePath(),
                     QString::fromLocal8Bit(std::strerror(error))));
    }
    // Without a mapping every read goes through the descriptor, which is merely slower.
    if (st.st_size > 0 && quint64(st.st_size) <= SIZE_MAX) {
        void *map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, m_fd, 0);
        if (map != MAP_FAILED) {
            InstallBusGuard();
            m_map = static_cast<const char *>(map);
            m_mapLength = qint64(st.st_size);
        }
    }
}

TSharedFileHandle::~TSharedFileHandle()
{
    if (m_map)
        ::munmap(const_cast<char *>(m_map), size_t(m_mapLength));
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TSharedFileHandle::ReadMapped(void *buffer, qint64 offset, qint64 count) const
{
    if (!m_map || offset < 0 || count < 0 || offset > m_mapLength || count > m_mapLength - offset ||
        m_mapBroken.load(std::memory_order_relaxed))
        return false;
    if (GuardedCopy(buffer, m_map + offset, size_t(count)))
        return true;
    m_mapBroken.store(true, std::memory_order_relaxed); // the file shrank: read, don't fault
    return false;
}

TSharedFileStream::TSharedFileStream(std::shared_ptr<const TSharedFileHandle> handle, bool mapped)
    : m_handle(std::move(handle)), m_mapped(mapped)
{
}

qint64 TSharedFileStream::Read(void *buffer, qint64 count)
{
    return ReadAt(m_position, buffer, count);
}

qint64 TSharedFileStream::ReadAt(qint64 offset, void *buffer, qint64 count)
{
    m_position = qMax<qint64>(offset, 0);
    if (count <= 0)
        return 0;
    if (m_mapped && m_handle->ReadMapped(buffer, m_position, count)) {
        m_position += count;
        return count;
    }
    // Outside the mapping (the file grew, or shrank under it): positional reads, which stop
    // at the file's real end.
    qint64 done = 0;
    auto *dst = static_cast<char *>(buffer);
    while (done < count) {
        const ssize_t n = ::pread(m_handle->Descriptor(), dst + done, size_t(count - done),
                                  off_t(m_position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    m_position += done;
    return done;
}

qint64 TSharedFileStream::Seek(qint64 offset, TSeekOrigin origin)
{
    qint64 target = offset;
    if (origin == soCurrent)
        target = m_position + offset;
    else if (origin == soEnd)
        target = Size() + offset;
    m_position = qMax<qint64>(target, 0);
    return m_position;
}

qint64 TSharedFileStream::Size()
{
    struct stat st
    {
    };
    return ::fstat(m_handle->Descriptor(), &st) == 0 ? qint64(st.st_size) : 0;
}

// SPDX-License-Identifier: MIT
#include "util/sharedfilestream.h"

#include "util/errors.h"
#include "util/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

thread_local constinit const TSharedFileHandle *t_mappedCopy = nullptr;

namespace {
// The handles with a mapping, for ReleaseAllResidentPages. Never destroyed, so that handles
// that outlive static destruction can still unregister.
struct TMappedHandles
{
    std::mutex lock;
    std::vector<const TSharedFileHandle *> handles;
};
TMappedHandles &MappedHandles()
{
    static auto *handles = new TMappedHandles;
    return *handles;
}

struct sigaction g_previousBusAction
{
};
uintptr_t g_pageSize = 4096; // set before the handler is installed

// Replaces the page at address by a page of zeros. mmap is a plain system call here, safe in
// a signal handler.
bool ZeroPage(void *address)
{
    void *page = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(address) & ~(g_pageSize - 1));
    return ::mmap(page, g_pageSize, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) !=
           MAP_FAILED;
}

void OnBusError(int signal, siginfo_t *info, void *context)
{
    const TSharedFileHandle *copying = t_mappedCopy;
    if (copying && info && copying->Maps(info->si_addr) && ZeroPage(info->si_addr)) {
        // The copy resumes on zeros and then reports failure.
        copying->MarkBroken();
        return;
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
        g_pageSize = uintptr_t(::sysconf(_SC_PAGESIZE));
        struct sigaction action
        {
        };
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previousBusAction);
    });
}

} // namespace

TSharedFileHandle::TSharedFileHandle(const QString &fileName, TResidence residence)
    : m_fileName(fileName), m_bounded(residence == BoundedResidence)
{
    m_releasedRegions.fill(-1);
    m_fd = OpenRegularFileDescriptor(fileName);
    struct stat st
    {
    };
    ::fstat(m_fd, &st);
    // Without a mapping every read goes through the descriptor, which is merely slower.
    if (st.st_size > 0 && quint64(st.st_size) <= SIZE_MAX) {
        void *map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, m_fd, 0);
        if (map != MAP_FAILED) {
            InstallBusGuard();
            m_map = static_cast<const char *>(map);
            m_mapLength = qint64(st.st_size);
            TMappedHandles &mapped = MappedHandles();
            std::lock_guard lock(mapped.lock);
            mapped.handles.push_back(this);
        }
    }
}

TSharedFileHandle::~TSharedFileHandle()
{
    if (m_map) {
        TMappedHandles &mapped = MappedHandles();
        {
            std::lock_guard lock(mapped.lock);
            mapped.handles.erase(std::find(mapped.handles.begin(), mapped.handles.end(), this));
        }
        ::munmap(const_cast<char *>(m_map), size_t(m_mapLength));
    }
    if (m_fd >= 0)
        ::close(m_fd);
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

void TSharedFileHandle::UseRegions(qint64 first, qint64 last) const
{
    std::lock_guard lock(m_regionLock);
    for (qint64 region = first; region <= last; ++region)
        UseRegion(region);
    m_lastRegion.store(last, std::memory_order_relaxed);
}

void TSharedFileHandle::UseRegion(qint64 region) const
{
    const auto kept = m_residentRegions.begin() + m_regionBound;
    TResidentRegion *oldest = m_residentRegions.begin();
    for (auto slot = m_residentRegions.begin(); slot != kept; ++slot) {
        if (slot->index == region) {
            slot->lastUse = ++m_regionClock;
            return;
        }
        if (slot->lastUse < oldest->lastUse)
            oldest = slot;
    }
    noteLoad(region);
    if (oldest->index >= 0) {
        releaseRegion(oldest->index);
        m_releasedRegions[size_t(m_releasedNext)] = oldest->index;
        m_releasedNext = (m_releasedNext + 1) % kMaxRegions;
    }
    oldest->index = region;
    oldest->lastUse = ++m_regionClock;
}

void TSharedFileHandle::noteLoad(qint64 region) const
{
    m_reloads += std::find(m_releasedRegions.begin(), m_releasedRegions.end(), region) !=
                 m_releasedRegions.end();
    if (++m_loads < kLoadWindow)
        return;
    // New slots start free (index -1, never used), so they are filled before anything else
    // is given back.
    if (m_reloads * 2 >= kLoadWindow)
        m_regionBound = std::min(m_regionBound + 1, kMaxRegions);
    m_loads = m_reloads = 0;
}

void TSharedFileHandle::releaseRegion(qint64 region) const
{
    // Read-only shared file pages: dropping them from this process loses nothing.
    if (m_mapBroken.load(std::memory_order_relaxed))
        return;
    const qint64 start = region << kRegionShift;
    const qint64 length = std::min<qint64>(qint64(1) << kRegionShift, m_mapLength - start);
    ::madvise(const_cast<char *>(m_map + start), size_t(length), MADV_DONTNEED);
}

void TSharedFileHandle::ReleaseAllResidentPages()
{
    TMappedHandles &mapped = MappedHandles();
    std::lock_guard lock(mapped.lock);
    for (const TSharedFileHandle *handle : mapped.handles)
        handle->releaseResidentPages();
}

void TSharedFileHandle::releaseResidentPages() const
{
    std::lock_guard lock(m_regionLock);
    // Read-only shared file pages: dropping them from this process loses nothing. The whole
    // mapping, since the system maps a few pages around each fault, also past a region's end.
    if (!m_mapBroken.load(std::memory_order_relaxed))
        ::madvise(const_cast<char *>(m_map), size_t(m_mapLength), MADV_DONTNEED);
    // The slots start free again; their regions do not count as given back, so that reading
    // them again later does not raise the bound.
    for (TResidentRegion &slot : m_residentRegions)
        slot = TResidentRegion{};
    m_lastRegion.store(-1, std::memory_order_relaxed);
}

// SPDX-License-Identifier: MIT
#include "baggage/nobufferreadfilestream.h"

#include <fcntl.h>

// Reads a file and asks the kernel to drop each range once it is delivered.
TNoBufferReadFileStream::TNoBufferReadFileStream(const QString &fileName)
    : m_handle(std::make_shared<const TSharedFileHandle>(fileName)), m_file(m_handle)
{
    ::posix_fadvise(m_handle->Descriptor(), 0, 0, POSIX_FADV_NOREUSE);
}

qint64 TNoBufferReadFileStream::Read(void *buffer, qint64 count)
{
    // Taken first, because reading moves the position.
    const qint64 from = m_file.Position();
    const qint64 n = m_file.Read(buffer, count);
    // A length of 0 would mean everything up to the end of the file.
    if (n > 0)
        ::posix_fadvise(m_handle->Descriptor(), off_t(from), off_t(n), POSIX_FADV_DONTNEED);
    return n;
}

// SPDX-License-Identifier: MIT
#include "commandsupport/tablewriter.h"

#include "commandsupport/commandchecks.h"
#include "util/atomicfile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

// Collects a command's output in a buffer and passes it on to a target that the constructor picks
// once. Callers append to Buffer, call Flush as they go and call Finish at the end. The first
// failure clears m_ok and keeps its reason; later flushes then discard their bytes, and Finish
// prints the reason and returns false.
TTableWriter::TTableWriter(const QString &command, const QString &path)
    : m_command(command), m_path(path)
{
    // The extra 4096 bytes let an append run past the block size without the buffer having to
    // grow.
    m_buffer.reserve(kBlock + 4096);
    if (path.isEmpty())
        return;
    // A device or pipe is written as it is; a file is replaced only when complete.
    const QFileInfo info(path);
    // A directory is no device here; it goes to TAtomicFile, whose Open decides.
    if (info.exists() && !info.isFile() && !info.isDir()) {
        auto device = std::make_unique<QFile>(path);
        m_ok = device->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        if (!m_ok)
            m_error = device->errorString();
        m_device = std::move(device);
    } else {
        m_file = std::make_unique<TAtomicFile>(path);
        m_ok = m_file->Open();
        if (!m_ok)
            m_error = m_file->ErrorString();
    }
}

// Defined here because the header only declares TAtomicFile and QFileDevice, and unique_ptr needs
// the complete types to delete them.
TTableWriter::~TTableWriter() = default;

void TTableWriter::Flush(bool force)
{
    if (!force && m_buffer.size() < kBlock)
        return;
    if (m_ok && !m_buffer.empty()) {
        if (m_file) {
            m_ok = m_file->Write(m_buffer.data(), qint64(m_buffer.size()));
            if (!m_ok)
                m_error = m_file->ErrorString();
        } else if (m_device) {
            // A write that takes only part of the bytes counts as a failure.
            m_ok = m_device->write(m_buffer.data(), qint64(m_buffer.size())) ==
                   qint64(m_buffer.size());
            if (!m_ok)
                m_error = m_device->errorString();
        } else {
            m_ok = std::fwrite(m_buffer.data(), 1, m_buffer.size(), stdout) == m_buffer.size();
            if (!m_ok)
                m_error = QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    // Emptied after a failure too, so the buffer does not keep growing while the caller goes on
    // appending.
    m_buffer.clear();
}

bool TTableWriter::Finish()
{
    Flush(true);
    if (!m_device && !m_file) {
        QString reason;
        if (m_ok && !FlushStandardOutput(&reason)) {
            m_ok = false;
            m_error = reason;
        }
        if (!m_ok)
            PrintErrorLine(
                QStringLiteral("%1: cannot write to standard output: %2").arg(m_command, m_error));
        return m_ok;
    }
    if (m_ok) {
        if (m_file) {
            m_ok = m_file->Commit();
            if (!m_ok)
                m_error = m_file->ErrorString();
        } else {
            m_device->close();
        }
    }
    if (!m_ok) {
        // The temporary result is given up, so an incomplete table never replaces the target.
        if (m_file)
            m_file->Cancel();
        PrintErrorLine(
            QStringLiteral("%1: cannot write \"%2\": %3").arg(m_command, m_path, m_error));
    }
    return m_ok;
}

// SPDX-License-Identifier: MIT
#include "document/rowspool.h"

#include "util/errors.h"

#include <algorithm>
#include <cstring>

// Holds rows back in a temporary file and returns them one plan at a time. Keep collects rows in
// m_pending and notes each plan's byte range in m_ranges; flushPending moves them to the file.
// Begin selects a range, then NextLine or NextRows hand it out, with readBlock refilling
// m_readBack. If the file cannot be opened, all rows stay in m_pending and reading uses a view of
// it. A range is one unbroken stretch, so rows of two plans must not be interleaved.
TRowSpool::TRowSpool(QString command) : m_command(std::move(command))
{
    m_inFile = m_file.open();
}

void TRowSpool::Keep(const TPlanNode *top, std::string_view rows)
{
    auto range = m_ranges.find(top);
    // The offset is where the rows will land in the file: with 1000 bytes written and 50 pending
    // it is 1050. Without a file m_written stays 0 and it is a position in m_pending. Empty rows
    // still create a range, of length 0.
    if (range == m_ranges.end())
        range = m_ranges.insert(top, {m_written + qint64(m_pending.size()), 0});
    range->length += qint64(rows.size());
    m_pending.append(rows);
    if (m_inFile && m_pending.size() >= kBlock)
        flushPending();
}

bool TRowSpool::Begin(const TPlanNode *top)
{
    const auto it = m_ranges.constFind(top);
    if (it == m_ranges.cend())
        return false;
    m_readBack.clear();
    m_readAt = 0;
    if (!m_inFile) {
        // This view points into m_pending, so finish reading before keeping more rows.
        m_memory = std::string_view(m_pending).substr(size_t(it->offset), size_t(it->length));
        m_readLeft = 0;
        return true;
    }
    // The plan's last rows may still be pending; they must be in the file before it is read.
    flushPending();
    m_memory = {};
    m_readOffset = it->offset;
    m_readLeft = it->length;
    return true;
}

bool TRowSpool::NextLine(std::string_view &line)
{
    if (!m_inFile) {
        if (m_memory.empty())
            return false;
        const size_t end = m_memory.find('\n');
        line = m_memory.substr(0, end);
        // A last row without '\n' uses up the whole view.
        m_memory.remove_prefix(end == std::string_view::npos ? m_memory.size() : end + 1);
        return true;
    }
    for (;;) {
        const size_t end = m_readBack.find('\n', m_readAt);
        if (end != std::string::npos) {
            line = std::string_view(m_readBack).substr(m_readAt, end - m_readAt);
            m_readAt = end + 1;
            return true;
        }
        if (!readBlock()) {
            // A last row without its '\n'.
            if (m_readAt >= m_readBack.size())
                return false;
            line = std::string_view(m_readBack).substr(m_readAt);
            m_readAt = m_readBack.size();
            return true;
        }
    }
}

bool TRowSpool::NextRows(std::string_view &rows)
{
    if (!m_inFile) {
        if (m_memory.empty())
            return false;
        rows = m_memory;
        m_memory = {};
        return true;
    }
    for (;;) {
        // The whole rows of the block; a row cut by the block's end waits for the next one.
        const size_t last = m_readBack.rfind('\n');
        // The second test excludes a '\n' already handed out. From "a\nb\nc" the first call gives
        // "a\nb\n", and "c" waits for more bytes.
        if (last != std::string::npos && last >= m_readAt) {
            rows = std::string_view(m_readBack).substr(m_readAt, last + 1 - m_readAt);
            m_readAt = last + 1;
            return true;
        }
        if (!readBlock()) {
            // A last row without its '\n'.
            if (m_readAt >= m_readBack.size())
                return false;
            rows = std::string_view(m_readBack).substr(m_readAt);
            m_readAt = m_readBack.size();
            return true;
        }
    }
}

bool TRowSpool::readBlock()
{
    if (m_readLeft <= 0)
        return false;
    // A row cut by the block before waits at the front of the next one.
    m_readBack.erase(0, m_readAt);
    // The unread rest now sits at the front, so reading resumes at 0 and views given out before
    // are no longer valid.
    m_readAt = 0;
    const size_t kept = m_readBack.size();
    // Limited to the bytes left in the range, so rows of the next plan never get in.
    const qint64 n = std::min<qint64>(m_readLeft, qint64(kBlock));
    m_readBack.resize(kept + size_t(n));
    if (!m_file.seek(m_readOffset) || m_file.read(m_readBack.data() + kept, n) != n)
        throwReadBack();
    m_readOffset += n;
    m_readLeft -= n;
    return true;
}

void TRowSpool::throwReadBack() const
{
    throw EStreamError(QStringLiteral("%1: cannot read back the rows written ahead: %2")
                           .arg(m_command, m_file.errorString()));
}

void TRowSpool::flushPending()
{
    if (m_pending.empty())
        return;
    // Reading moves the file position, so each write first returns to the end of the written rows.
    if (!m_file.seek(m_written) ||
        m_file.write(m_pending.data(), qint64(m_pending.size())) != qint64(m_pending.size()))
        throw EStreamError(
            QStringLiteral("%1: cannot write rows ahead: %2").arg(m_command, m_file.errorString()));
    // Bytes move from pending to written, so their sum, from which Keep takes new offsets, stays
    // the same.
    m_written += qint64(m_pending.size());
    m_pending.clear();
}

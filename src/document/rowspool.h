// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QString>
#include <QTemporaryFile>
#include <string>
#include <string_view>

class TPlanNode;

// The rows below the top nodes of finished plans, formed while an archive is read: a command
// keeps each plan's rows here and lets the plan's nodes below its top leave the tree. The rows
// wait in a temporary file, or in memory when no file can be made, so that memory holds a few
// plans at a time. A row is one line ending in '\n'; what a line holds is the command's own.
class TRowSpool
{
public:
    // command names the command in the messages of a failed write or read.
    explicit TRowSpool(QString command);

    // Keeps rows formed for top after those kept for it before: the rows of one plan are kept
    // in one go or block by block, before the next plan's.
    void Keep(const TPlanNode *top, std::string_view rows);

    // Whether rows were kept for top: nothing was kept when it had no nodes.
    bool Holds(const TPlanNode *top) const { return m_ranges.contains(top); }
    // Whether any row is kept for top (only for a top it Holds).
    bool HasRows(const TPlanNode *top) const { return m_ranges.value(top).length > 0; }

    // Starts reading the rows kept for top; false when it Holds none. One plan is read at a
    // time: starting another ends the one before.
    bool Begin(const TPlanNode *top);
    // The next row of the plan begun, without its '\n'; false after the last. The view stays
    // valid until the next call.
    bool NextLine(std::string_view &line);
    // The next rows of the plan begun at once, each ending in '\n' except perhaps the last
    // row of the plan; false after the last. The view stays valid until the next call. Rows
    // come whole, in order, and the same ones NextLine gives.
    bool NextRows(std::string_view &rows);

private:
    static constexpr size_t kBlock = 256 << 10;
    struct Range
    {
        qint64 offset = 0;
        qint64 length = 0;
    };

    [[noreturn]] void throwReadBack() const;
    void flushPending();
    // Reads the next block of the plan begun; false when none is left.
    bool readBlock();

    QString m_command;
    QTemporaryFile m_file;
    bool m_inFile = false;
    qint64 m_written = 0;   // bytes in the file
    std::string m_pending;  // rows not yet in the file (all rows without a file)
    std::string m_readBack; // a block of the plan being read
    size_t m_readAt = 0;    // next row in m_readBack
    qint64 m_readOffset = 0;
    qint64 m_readLeft = 0;     // bytes of the plan not yet in m_readBack
    std::string_view m_memory; // the plan being read, without a file
    QHash<const TPlanNode *, Range> m_ranges;
};

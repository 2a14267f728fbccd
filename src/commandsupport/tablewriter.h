// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <memory>
#include <string>

class QFileDevice;
class TAtomicFile;

// The bytes of a command's table go out in blocks, so the whole table is never held in memory:
// to standard output, to a device or pipe as it is, or to a file that replaces its target only
// when everything was written. Failures are named as "COMMAND: cannot write ...".
class TTableWriter
{
public:
    // path empty: standard output.
    TTableWriter(const QString &command, const QString &path);
    ~TTableWriter();

    bool Ok() const { return m_ok; }
    // The bytes not yet written; append to it and call Flush.
    std::string &Buffer() { return m_buffer; }

    // Writes the buffer out once it holds a block (or always with force).
    void Flush(bool force = false);
    // Writes the rest and commits the file; false (with a message on standard error) when
    // anything was lost.
    bool Finish();

private:
    static constexpr size_t kBlock = 256 << 10;
    QString m_command;
    QString m_path;
    std::unique_ptr<TAtomicFile> m_file;   // a file, replaced when complete
    std::unique_ptr<QFileDevice> m_device; // a device or pipe; neither for standard output
    std::string m_buffer;
    QString m_error;
    bool m_ok = true;
};

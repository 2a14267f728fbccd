// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// A file written under a temporary name beside its target and renamed over the target only
// when every byte reached the disk, so that a failure or a killed process leaves the target as
// it was. Unlike QSaveFile it keeps the system's text of the failing call (a full disk reads
// "No space left on device", never "Unknown error"). A symbolic link as the target is kept:
// the file it points to is replaced.
class TAtomicFile
{
public:
    explicit TAtomicFile(const QString &path);
    // Removes the temporary file unless Commit succeeded.
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile &) = delete;
    TAtomicFile &operator=(const TAtomicFile &) = delete;

    // Creates the temporary file; false with ErrorString set on failure, also when the target
    // is a read-only file ("Permission denied"), which is never replaced.
    bool Open();
    // Writes all of data; false with ErrorString set on failure (later writes then fail too).
    bool Write(const char *data, qint64 size);
    // Flushes the file to disk and renames it over the target, keeping the permissions of a
    // target that exists. False with ErrorString set; the target is untouched then.
    bool Commit();
    // Removes the temporary file; the target is untouched.
    void Cancel();

    const QString &Path() const { return m_path; }
    // The system's text for the call that failed.
    const QString &ErrorString() const { return m_error; }

private:
    bool fail(int error);
    // Links an unnamed temporary file into its folder under a temporary name.
    bool giveName();

    QString m_path;
    QByteArray m_target; // the file that is replaced (a link's target)
    QByteArray m_temporary;
    int m_fd = -1;
    QString m_error;
};

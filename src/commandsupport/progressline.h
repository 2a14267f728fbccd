// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <unistd.h>

// A progress line of a long headless command on standard error, such as
// "print: reading 42% 12345 rows", rewritten in place (carriage return) at most ten times a
// second and erased when the work ends. Nothing is written when the stream is no terminal, so
// that logs and pipes get only the command's messages.
class TProgressLine
{
public:
    // label starts the line ("print"); fd is where the line goes (-1: nowhere).
    explicit TProgressLine(QString label, int fd = STDERR_FILENO);
    ~TProgressLine();
    TProgressLine(const TProgressLine &) = delete;
    TProgressLine &operator=(const TProgressLine &) = delete;

    bool Active() const { return m_active; }
    // Starts a step ("reading", "writing") of total units; 0 leaves the percent out.
    void Begin(const QString &step, qint64 total);
    // done units of the step and the rows so far; the line is rewritten when a tenth of a second
    // has passed since it was last written.
    void Update(qint64 done, qint64 rows);
    // Erases the line (before a message, and at the end).
    void Clear();
    // Erases the line on the terminal, if any, so that a message starts on a clean line.
    static void ClearShown();

private:
    void write(const QByteArray &bytes) const;

    QString m_label;
    int m_fd;
    bool m_active;
    QString m_step;
    qint64 m_total = 0;
    qsizetype m_shown = 0; // characters of the line on the terminal
    QElapsedTimer m_sinceWritten;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QFile>
#include <QObject>
#include <QStringList>

// The launch control's log. Once logging is switched on, every added line is also written
// and flushed to the log file, which is created anew by the first line written after that.
class TDebugLog : public QObject
{
    Q_OBJECT
public:
    explicit TDebugLog(QObject *parent = nullptr);

    void Add(const QString &line);
    void Clear();
    const QStringList &Lines() const { return m_lines; }

    // Switches writing to the log file on; it stays on.
    void StartLogging();
    bool Logging() const { return m_logging; }
    // "qzLaunch.log" in the temporary folder unless set otherwise. When that name holds a link
    // or a file of another user, the log is written to "qzLaunch.log" in the user's private
    // runtime folder instead.
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString &fileName) { m_fileName = fileName; }

Q_SIGNALS:
    void LineAdded(const QString &line);
    void Cleared();

private:
    QStringList m_lines;
    bool m_logging = false;
    QString m_fileName;
    QFile m_file;
};

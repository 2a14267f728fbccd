// SPDX-License-Identifier: MIT
#include "launch/debuglog.h"

#include "util/folders.h"

// Keeps log lines in memory, announces each by signal and, once logging is on, writes it to a file
// too. Lines added before that stay in memory only.
TDebugLog::TDebugLog(QObject *parent)
    : QObject(parent), m_fileName(TempFolder() + QStringLiteral("/qzLaunch.log"))
{
}

void TDebugLog::Add(const QString &line)
{
    m_lines.append(line);
    if (m_logging) {
        if (!m_file.isOpen()) {
            // The name is taken only while the file is closed, so changing it later does not move
            // an open log.
            m_file.setFileName(m_fileName);
            // A log that cannot be written must not keep the player from starting.
            if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
                m_logging = false;
        }
        if (m_file.isOpen()) {
            m_file.write(line.toUtf8() + '\n');
            m_file.flush();
        }
    }
    Q_EMIT LineAdded(line);
}

void TDebugLog::Clear()
{
    m_lines.clear();
    Q_EMIT Cleared();
}

void TDebugLog::StartLogging()
{
    m_logging = true;
}

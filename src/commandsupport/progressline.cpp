// SPDX-License-Identifier: MIT
#include "commandsupport/progressline.h"

#include <algorithm>
#include <cerrno>

namespace {
constexpr qint64 kIntervalMs = 100;
// The line on the terminal now; a command shows one at a time.
TProgressLine *s_shown = nullptr;
} // namespace

TProgressLine::TProgressLine(QString label, int fd)
    : m_label(std::move(label)), m_fd(fd), m_active(isatty(fd) == 1)
{
}

TProgressLine::~TProgressLine()
{
    Clear();
}

void TProgressLine::Begin(const QString &step, qint64 total)
{
    m_step = step;
    m_total = std::max<qint64>(total, 0);
    m_sinceWritten.invalidate(); // a new step shows at once
}

void TProgressLine::Update(qint64 done, qint64 rows)
{
    if (!m_active || (m_sinceWritten.isValid() && m_sinceWritten.elapsed() < kIntervalMs))
        return;
    m_sinceWritten.start();
    QString text = m_label + QStringLiteral(": ") + m_step;
    if (m_total > 0)
        text += QStringLiteral(" %1%").arg(std::clamp<qint64>(done * 100 / m_total, 0, 100));
    text += QStringLiteral(" %1 rows").arg(rows);
    // Spaces cover what is left of a longer line before.
    const qsizetype length = text.size();
    text += QString(std::max<qsizetype>(m_shown - length, 0), QLatin1Char(' '));
    m_shown = length;
    s_shown = this;
    write("\r" + text.toLocal8Bit());
}

void TProgressLine::Clear()
{
    if (!m_active || m_shown == 0)
        return;
    write("\r" + QByteArray(m_shown, ' ') + "\r");
    m_shown = 0;
    if (s_shown == this)
        s_shown = nullptr;
    m_sinceWritten.invalidate();
}

void TProgressLine::ClearShown()
{
    if (s_shown)
        s_shown->Clear();
}

void TProgressLine::write(const QByteArray &bytes) const
{
    // The line is a courtesy: a terminal that takes it only in part is left as it is.
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n =
            ::write(m_fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += n;
    }
}

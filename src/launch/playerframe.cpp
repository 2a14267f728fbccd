// SPDX-License-Identifier: MIT
#include "launch/playerframe.h"

#include <QtEndian>

// Builds length-prefixed frames and cuts a received byte stream back into them. Append adds bytes
// behind a read offset, and Next hands out one whole frame per call and moves that offset on. A
// length over the limit sets a lasting failure flag that stops both, since the start of the
// following frame is then unknown.
QByteArray EncodePlayerFrame(quint32 dataWord, const QByteArray &payload)
{
    QByteArray frame(8, Qt::Uninitialized);
    qToLittleEndian<quint32>(dataWord, frame.data());
    qToLittleEndian<quint32>(quint32(payload.size()), frame.data() + 4);
    return frame + payload;
}

QByteArray EncodePlayerReply(quint32 result)
{
    QByteArray payload(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(result, payload.data());
    return EncodePlayerFrame(kPlayerReply, payload);
}

void TPlayerFrameReader::Append(const QByteArray &bytes)
{
    if (m_failed)
        return;
    // Drop what was handed out before the buffer grows, so it never holds more than one
    // partial frame plus the new bytes.
    if (m_consumed > 0) {
        m_buffer.remove(0, m_consumed);
        m_consumed = 0;
    }
    m_buffer.append(bytes);
}

bool TPlayerFrameReader::Next(TPlayerFrame &frame)
{
    if (m_failed)
        return false;
    const qsizetype available = m_buffer.size() - m_consumed;
    if (available < 8)
        return false;
    const char *head = m_buffer.constData() + m_consumed;
    const quint32 length = qFromLittleEndian<quint32>(head + 4);
    if (length > kPlayerMaxPayload) {
        m_failed = true;
        m_buffer.clear();
        m_consumed = 0;
        return false;
    }
    // The offset has not moved yet, so a later call reads the same header again once more bytes
    // have arrived.
    if (available - 8 < qsizetype(length))
        return false;
    frame.dataWord = qFromLittleEndian<quint32>(head);
    frame.payload = QByteArray(head + 8, qsizetype(length));
    m_consumed += 8 + qsizetype(length);
    return true;
}

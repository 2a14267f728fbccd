// SPDX-License-Identifier: MIT
#include "baggage/mediadevice.h"

#include "baggage/baggagestream.h"
#include "util/errors.h"

// Lets Qt read an owned baggage stream as a random-access device. It opens unbuffered, so
// QIODevice holds back no bytes of its own and readData goes straight to the stream.
TMediaDevice::TMediaDevice(std::unique_ptr<TBaggageStream> stream, QObject *parent)
    : QIODevice(parent), m_stream(std::move(stream))
{
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

TMediaDevice::~TMediaDevice() = default;

qint64 TMediaDevice::size() const
{
    return m_stream->Size();
}

bool TMediaDevice::seek(qint64 pos)
{
    if (pos < 0 || !QIODevice::seek(pos))
        return false;
    m_stream->Seek(pos, soBeginning);
    return true;
}

qint64 TMediaDevice::readData(char *data, qint64 maxSize)
{
    try {
        m_stream->Seek(pos(), soBeginning);
        return m_stream->Read(data, maxSize);
    } catch (const Exception &e) {
        setErrorString(e.message());
        // Stream exceptions end here: the caller gets -1 and finds the text in errorString().
        return -1;
    }
}

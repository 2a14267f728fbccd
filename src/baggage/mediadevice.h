// SPDX-License-Identifier: MIT
#pragma once

#include <QIODevice>
#include <memory>

class TBaggageStream;

// A read-only, random-access QIODevice over an item stream: what a media player reads.
// Writing delivers nothing.
class TMediaDevice : public QIODevice
{
    Q_OBJECT
public:
    // Takes the stream and opens the device for reading.
    explicit TMediaDevice(std::unique_ptr<TBaggageStream> stream, QObject *parent = nullptr);
    ~TMediaDevice() override;

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::unique_ptr<TBaggageStream> m_stream;
};

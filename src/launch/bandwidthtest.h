// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>

// Measures the latency and data rate of reading one item of a remote baggage and posts the
// figures to a form. Every step reports in the log; failures end the test with "Error!" or
// "Aborted!" in the status.
class TBandwidthTest
{
public:
    std::function<void(const QString &)> Log;
    std::function<void(const QString &)> Status;
    std::function<void(int maximum, int position)> Progress;

    // Closes every open baggage, opens baggage (through the baggage server when
    // viaBaggageServer: "http://" becomes "httpbag://"), reads item and posts
    // "email=…&latency=…&bandwidth=…" to postUrl. Returns true when the test completed.
    bool Run(const QString &baggage, const QString &item, bool viaBaggageServer,
             const QString &email, const QString &postUrl);

    // Of the last completed run: milliseconds to the first byte and kilobytes per second.
    qint64 Latency() const { return m_latency; }
    qint64 DataRate() const { return m_dataRate; }

    // Posts the form; raises Exception on a transport failure or a status other than 200.
    static void PostForm(const QString &url, const QByteArray &form);

private:
    void Emit(const std::function<void(const QString &)> &sink, const QString &text) const
    {
        if (sink)
            sink(text);
    }

    qint64 m_latency = 0;
    qint64 m_dataRate = 0;
};

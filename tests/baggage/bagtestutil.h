// SPDX-License-Identifier: MIT
#pragma once

// Fixture helpers of the baggage tests: files in a temporary folder, exact-message checks.

#include "baggage/baggage.h"
#include "baggage/baggagewriter.h"
#include "util/errors.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The message of the Exception that fn raises (empty when none is raised).
template<class Fn> QString ErrorOf(Fn fn)
{
    try {
        fn();
    } catch (const Exception &e) {
        return e.message();
    }
    return {};
}

inline QByteArray ReadItem(TBaggage &bag, const QString &name)
{
    auto s = bag.CreateStream(name);
    return s->ReadAll();
}

// Bytes 0, 1, 2, ... of length n, offset by seed.
inline QByteArray Pattern(int n, int seed = 0)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + seed) & 0xFF);
    return b;
}

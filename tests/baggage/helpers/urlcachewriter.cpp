// SPDX-License-Identifier: MIT
// Test helper: stores one cache key again and again, each time with data of one repeated byte.
// urlcachewriter FOLDER LOCATION ITEM SIZE BYTE ROUNDS
#include "baggage/urlcache.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7) {
        std::fputs("usage: urlcachewriter FOLDER LOCATION ITEM SIZE BYTE ROUNDS\n", stderr);
        return 2;
    }
    TUrlCache::SetFolder(args[1]);
    const QByteArray data(args[4].toInt(), char(args[5].toInt()));
    for (int round = 0; round < args[6].toInt(); ++round)
        TUrlCache::StoreInUrlCache(args[2], args[3], true, data);
    return 0;
}

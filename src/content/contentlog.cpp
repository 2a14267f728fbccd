// SPDX-License-Identifier: MIT
#include "content/contentlog.h"

#include <QtDebug>

namespace {
// Keeps one process-wide log handler in a function-local static, ready from its first use; lines
// go to it, or to qInfo while it is empty.
ContentLogHandler &currentHandler()
{
    static ContentLogHandler handler;
    return handler;
}
} // namespace

void ContentLog(const QString &line)
{
    if (const auto &handler = currentHandler())
        handler(line);
    else
        qInfo().noquote() << line;
}

ContentLogHandler SetContentLogHandler(ContentLogHandler handler)
{
    ContentLogHandler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

// SPDX-License-Identifier: MIT
#include "baggage/mediahook.h"

#include "baggage/baggage.h"
#include "baggage/mediadevice.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <QMap>
#include <mutex>

namespace {

// Decides which media names lead into a container and opens the items behind them. Installing and
// removing a hook change a use count per code in one mutex-guarded map, which IsRouted consults.
// OpenMedia works apart from that map: it splits the name, creates the item's stream with the
// decoded options and wraps it in a TMediaDevice.
struct Registry
{
    std::mutex lock;
    QMap<QString, int> codes; // code -> use count
};

// Never destroyed: containers that live until the end of the program still clear through it.
Registry &Codes()
{
    static auto *registry = new Registry;
    return *registry;
}

QString NormalizedCode(const QString &code)
{
    // Trimming removes the padding, so "BAG " from CodeOfContainer and a plain "bag" both find the
    // key "BAG".
    return code.trimmed().toUpper();
}

// The four-character code of a container name's extension: "COURSE.bag" -> "BAG ".
QString CodeOfContainer(const QString &container)
{
    const qsizetype dot = container.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString extension = container.mid(dot + 1);
    // A dot in a directory name starts no extension: "a.b/c" yields "b/c", which the slash test
    // rejects.
    if (extension.isEmpty() || extension.size() > 4 || extension.contains(QLatin1Char('/')) ||
        extension.contains(QLatin1Char('\\')))
        return {};
    return extension.toUpper().leftJustified(4, QLatin1Char(' '));
}

} // namespace

void TMediaHook::InstallMediaHook(const QString &code)
{
    const QString key = NormalizedCode(code);
    if (key.isEmpty())
        return;
    Registry &r = Codes();
    const std::lock_guard guard(r.lock);
    ++r.codes[key];
}

void TMediaHook::RemoveMediaHook(const QString &code)
{
    // An empty code is not ignored as in InstallMediaHook: it is never in the map, so it raises.
    const QString key = NormalizedCode(code);
    Registry &r = Codes();
    const std::lock_guard guard(r.lock);
    const auto it = r.codes.find(key);
    if (it == r.codes.end())
        throw EBaggage(
            QStringLiteral("RemoveCustomMMIOProc failed for extension \"%1\"!").arg(code));
    // Erasing at zero makes a further removal raise instead of counting below zero.
    if (--it.value() == 0)
        r.codes.erase(it);
}

int TMediaHook::UseCount(const QString &code)
{
    Registry &r = Codes();
    const std::lock_guard guard(r.lock);
    return r.codes.value(NormalizedCode(code), 0);
}

bool TMediaHook::IsRouted(const QString &fileName)
{
    const qsizetype plus = fileName.indexOf(QLatin1Char('+'));
    if (plus < 0)
        return false;
    const QString code = CodeOfContainer(fileName.left(plus));
    return !code.isEmpty() && UseCount(code) > 0;
}

void TMediaHook::SplitOpenName(const QString &fileName, QString &item, quint16 &options)
{
    options = 0;
    const qsizetype plus = fileName.indexOf(QLatin1Char('+'));
    if (plus < 0) {
        item = fileName;
        return;
    }
    // The first "+" separates, so "A.BAG+x+y.wav" gives the item "x+y.wav".
    item = fileName.mid(plus + 1);
    QString container = TBaggage::ExtractItemName(fileName.left(plus));
    const qsizetype dot = container.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        container.truncate(dot);
    bool ok = false;
    // For "1F.bag+intro.wav" the container part is "1F", giving options 0x1F = 31. "COURSE" is not
    // hexadecimal and "12345" exceeds 0xFFFF, so both leave 0.
    const uint value = container.toUInt(&ok, 16);
    if (ok && value <= 0xFFFF)
        options = quint16(value);
}

std::unique_ptr<QIODevice> TMediaHook::OpenMedia(const QString &fileName, TBaggage &bag)
{
    QString item;
    quint16 options = 0;
    SplitOpenName(fileName, item, options);
    try {
        auto stream = bag.CreateStream(item, TBaggageStreamOptions::fromInt(options));
        return std::make_unique<TMediaDevice>(std::move(stream));
    } catch (const Exception &e) {
        MessageService::show(QStringLiteral("Baggage"), e.message(), MsgIcon::Error);
        if (bag.HasCheckpointHook())
            bag.Checkpoint(
                QStringLiteral("Baggage.CreateStream @ MMIOProc\r\n%1").arg(e.message()));
        return nullptr;
    }
}

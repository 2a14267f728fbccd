// SPDX-License-Identifier: MIT
#pragma once

#include <QIODevice>
#include <QString>
#include <memory>

class TBaggage;

// Media items for players that open files by name. A name such as "COURSE.BAG+intro.wav" is
// routed here when its container part ends in a registered four-character code ("BAG ",
// "EXE "); the item is then read from the open baggages through a QIODevice.
//
//   if (TMediaHook::IsRouted(fileName))
//       if (auto device = TMediaHook::OpenMedia(fileName, Baggage()))
//           player->setSourceDevice(device.get());
//
// The registry of codes is process-wide and counts its users; TBaggage::Initialize installs
// "BAG " and "EXE ", TBaggage::Clear removes them.
class TMediaHook
{
public:
    // Trims the code (empty: nothing happens) and upper-cases it; a new code is registered
    // with use count 1, a registered one counts one more use.
    static void InstallMediaHook(const QString &code);
    // Drops one use of the code and the code with its last use; an unregistered code raises
    // EBaggage "RemoveCustomMMIOProc failed for extension \"%s\"!".
    static void RemoveMediaHook(const QString &code);
    // The use count of a code (0 when not registered).
    static int UseCount(const QString &code);

    // Whether the container part of a name (before its first "+") ends in a registered code.
    [[nodiscard]] static bool IsRouted(const QString &fileName);
    // The open name split: the container part's last element without extension, read as a
    // hexadecimal number, gives the stream options (0 when it is none); the rest is the item.
    // A name without "+" is the item, with options 0.
    static void SplitOpenName(const QString &fileName, QString &item, quint16 &options);
    // Opens the item of an open name as a read-only device. On failure the message is shown
    // in an error box "Baggage", passed to the checkpoint hook as
    // "Baggage.CreateStream @ MMIOProc\r\n%s", and null is returned.
    static std::unique_ptr<QIODevice> OpenMedia(const QString &fileName, TBaggage &bag);
};

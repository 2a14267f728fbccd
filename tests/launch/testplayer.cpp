// SPDX-License-Identifier: MIT
// A stand-in for the course player, started by the launch tests. It records its arguments,
// connects to the launch control's channel named by "/Window=", announces itself (command 0)
// and then behaves as the environment says:
//   TESTPLAYER_OUT     folder that receives args-<pid>.txt (one argument a line) and events.txt
//   TESTPLAYER_MODE    "normal" (answer, close on command 1), "hang" (never read again),
//                      "ignoreclose" (answer, but stay on command 1)
//   TESTPLAYER_TEXTS   texts separated by "|", sent as command 5 after the announcement
//   TESTPLAYER_EXIT_MS ends the player by itself after that many milliseconds
// Started with "/ALLOWINSTANCE" first it stands in for a second designer: it only records its
// arguments and waits to be ended.
#include "launch/playerframe.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>
#include <csignal>
#include <unistd.h>

namespace {
QString g_out;

void Record(const QString &name, const QString &line)
{
    QFile file(g_out + QLatin1Char('/') + name);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write(line.toUtf8() + '\n');
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_out = qEnvironmentVariable("TESTPLAYER_OUT");
    const QString mode = qEnvironmentVariable("TESTPLAYER_MODE", QStringLiteral("normal"));
    const QStringList arguments = app.arguments().mid(1);
    {
        // Written whole and then renamed, so a reader never sees half a list.
        const QString name = QStringLiteral("args-%1.txt").arg(::getpid());
        QFile file(g_out + QStringLiteral("/.") + name);
        if (file.open(QIODevice::WriteOnly | QIODevice::Text))
            file.write(arguments.join(QLatin1Char('\n')).toUtf8() + '\n');
        file.close();
        QFile::rename(file.fileName(), g_out + QLatin1Char('/') + name);
    }
    Record(QStringLiteral("events.txt"), QStringLiteral("started %1").arg(::getpid()));
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("/ALLOWINSTANCE")) {
        for (;;)
            ::pause();
    }

    QString window;
    for (const QString &argument : arguments)
        if (argument.startsWith(QLatin1String("/Window=")))
            window = argument.mid(8);
    QLocalSocket socket;
    socket.connectToServer(window);
    if (!socket.waitForConnected(10000))
        return 3;
    socket.write(EncodePlayerFrame(PlayerDataWord(pcPlayerWindow)));
    const QString texts = qEnvironmentVariable("TESTPLAYER_TEXTS");
    if (!texts.isEmpty())
        for (const QString &text : texts.split(QLatin1Char('|')))
            socket.write(EncodePlayerFrame(PlayerDataWord(pcText), text.toUtf8()));
    socket.flush();
    socket.waitForBytesWritten(5000);
    if (mode == QLatin1String("hang")) {
        for (;;)
            ::pause();
    }

    TPlayerFrameReader reader;
    QObject::connect(&socket, &QLocalSocket::readyRead, &app, [&] {
        reader.Append(socket.readAll());
        TPlayerFrame frame;
        while (reader.Next(frame)) {
            if (frame.dataWord == kPlayerNullMessage) {
                socket.write(EncodePlayerReply(0));
            } else if (frame.dataWord == PlayerDataWord(pcClose)) {
                Record(QStringLiteral("events.txt"), QStringLiteral("close %1").arg(::getpid()));
                if (mode == QLatin1String("ignoreclose"))
                    continue;
                if (socket.state() == QLocalSocket::ConnectedState) {
                    socket.write(EncodePlayerFrame(PlayerDataWord(pcClosing)));
                    socket.waitForBytesWritten(2000);
                }
                app.quit();
            }
        }
    });
    QObject::connect(&socket, &QLocalSocket::disconnected, &app, [&] {
        // The control went away; a player without its control stays until it is closed.
        Record(QStringLiteral("events.txt"), QStringLiteral("disconnected %1").arg(::getpid()));
    });
    bool ok = false;
    const int exitMs = qEnvironmentVariableIntValue("TESTPLAYER_EXIT_MS", &ok);
    if (ok)
        QTimer::singleShot(exitMs, &app, &QCoreApplication::quit);
    const int code = app.exec();
    Record(QStringLiteral("events.txt"), QStringLiteral("ended %1").arg(::getpid()));
    return code;
}

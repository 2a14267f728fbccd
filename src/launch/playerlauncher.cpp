// SPDX-License-Identifier: MIT
#include "launch/playerlauncher.h"

#include "baggage/baggage.h"
#include "launch/executethread.h"
#include "launch/launchcontrol.h"
#include "util/folders.h"
#include "util/settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace {
// Elements of a comma-separated list; double quotes group, blanks around an element drop.
QStringList SplitCommaText(const QString &list)
{
    QStringList elements;
    QString current;
    bool quoted = false;
    for (const QChar c : list) {
        // A quote flips the state and is itself dropped, so a comma between quotes is kept: a,
        // "b,c" gives the two elements a and b,c.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(',') && !quoted) {
            elements.append(current.trimmed());
            current.clear();
        } else
            current += c;
    }
    elements.append(current.trimmed());
    // Drops empty elements, so "a,,b" gives two and an empty list gives none.
    elements.removeAll(QString());
    return elements;
}

// The name with "_CORE" before its last "." (at its start when it has none).
QString CoreName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString core = name;
    // "Words.bag" becomes "Words_CORE.bag", and "Words" becomes "_COREWords".
    core.insert(dot < 0 ? 0 : dot, QStringLiteral("_CORE"));
    return core;
}

QString LastPathElement(const QString &name)
{
    const qsizetype cut =
        qMax(name.lastIndexOf(QLatin1Char('/')),
             qMax(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char(':'))));
    // Without a separator cut is -1, and mid(0) returns the whole name.
    return name.mid(cut + 1);
}

QString BagSwitch(QString name)
{
    // SplitCommandLine reads two quotes inside quotes as one, so the doubling brings a name with
    // quotes through the player's parameter unchanged.
    name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QStringLiteral("/BAG=\"%1\"").arg(name);
}
} // namespace

TPlayerLauncher::TPlayerLauncher(TLaunchControl &control)
    : m_control(control),
      m_archiveLocation(SettingValue(QStringLiteral("Player/ArchiveUrl"), QString()).toString())
{
}

void TPlayerLauncher::PlayerButtonClick(const QString &playerBaggages)
{
    StopPlayer();
    StartPlayer(playerBaggages);
}

void TPlayerLauncher::StartPlayer(const QString &playerBaggages)
{
    m_control.SetExecutable(m_archiveLocation);
    m_control.SetTargetDir(m_targetDir);
    m_control.SetParam(1, BuildPlayerBaggageSwitches(playerBaggages));
    m_control.Execute();
}

void TPlayerLauncher::StopPlayer(int waitMs)
{
    // Returns at once if neither a running process nor a player window is known; a window without
    // a process still gets the close request.
    if (RunningPlayerPid() == 0 && m_control.PlayerWindowPid() == 0)
        return;
    m_control.CloseRunningPlayer();
    QDeadlineTimer deadline(waitMs);
    // The wait watches the process and not the window. Events are handled meanwhile, so the
    // designer stays responsive, and the sleep keeps the loop from occupying a processor. After
    // waitMs it gives up without an error, even if the player still runs.
    while (RunningPlayerPid() != 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    // Deliver the start thread's end to the control before a new start.
    QCoreApplication::processEvents();
}

QString TPlayerLauncher::BuildPlayerBaggageSwitches(const QString &list, const QString &cacheFolder)
{
    QStringList switches;
    for (const QString &element : SplitCommaText(list)) {
        switches.append(BagSwitch(element));
        // With cacheFolder "/c/", a remote element ending in "/Words.bag" gives two switches: one
        // with its own name and one with "/c/Words_CORE.bag".
        if (TBaggage::IsHttpUrl(element) || TBaggage::IsHttpBagUrl(element))
            switches.append(BagSwitch(cacheFolder + LastPathElement(CoreName(element))));
    }
    return switches.join(QLatin1Char(' '));
}

QString TPlayerLauncher::BuildPlayerBaggageSwitches(const QString &list)
{
    return BuildPlayerBaggageSwitches(list, AppCacheFolder() + QLatin1Char('/'));
}

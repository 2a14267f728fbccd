// SPDX-License-Identifier: MIT
#pragma once

// The well-known folders of the designer and the expansion of path placeholders such as
// "<TempDir>" in configured command lines. Paths use "/" and carry no trailing separator
// unless noted; an accessor whose system query fails returns an empty text.

#include <QList>
#include <QString>

// The user's application-data base (the generic data location, e.g. ~/.local/share).
QString AppDataFolder();
// AppDataFolder + "/" + first + "/" + second + "/" (with the trailing separator).
QString AppDataSubfolder(const QString &first, const QString &second);
// AppDataFolder/Brightfold
QString MakerFolder();
// AppDataFolder/Brightfold/Launcher
QString LauncherFolder();
// AppDataFolder/Brightfold/tarnlms (cache roots add the trailing "/" themselves, or use
// AppDataSubfolder("Brightfold", "tarnlms")).
QString AppCacheFolder();
// The system-wide cache folder "/var/tmp/tarnlms/" (with the trailing separator).
QString SystemDriveCacheFolder();
// The user's programs (application entries) folder.
QString ProgramsFolder();
// The system's temporary-files folder.
QString TempFolder();
// Whether path is a folder of this user (not a link) that no one else may enter or change:
// owned by the user, mode 0700.
[[nodiscard]] bool IsPrivateFolder(const QString &path);
// The folder of this user's sockets and lock files. XDG_RUNTIME_DIR when it is private; else
// "korvata-<user id>" in the temporary folder, made private when missing; else (that name is
// taken by someone else, or open to others) a folder of this process made with mkdtemp beside
// it, removed when the process ends. Chosen once per process; a folder planted by another user
// is never used.
QString PrivateRuntimeFolder();
// The folder of the program's own file.
QString ProgramFolder();
// The root, with its trailing "/", of the first mounted volume labelled "Mobile" (any case);
// empty when none is.
QString MobileDrive();

// One mounted volume as the mobile drive search sees it.
struct TVolume
{
    QString root;
    QString label;
};
// The root (with trailing "/") of the first volume whose label equals "Mobile" without regard
// to case, or an empty text.
QString SelectMobileDrive(const QList<TVolume> &volumes);

// Replaces every "%" followed by two hexadecimal digits by the Windows-1252 character of that
// code; any other "%" stays.
QString DecodePercentEscapes(const QString &text);

// Decodes percent escapes, replaces the placeholders <MobileDir>, <AppTarnLmsDir>,
// <TarnLmsDir>, <ProgDir>, <TempDir>, <SameDir>, <LaunchDir> and <AppDir> (in this order,
// without regard to case, every occurrence), and turns KEY=a value into KEY="a value" when the
// text holds "=" and a blank but no double quote.
QString ExpandPlaceholders(const QString &text);

// SPDX-License-Identifier: MIT
#include "util/folders.h"
#include "util/utillog.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStringDecoder>
#include <QtGlobal>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The root "/" and an empty text stay as they are, so a failed folder query is still empty after
// this call.
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Returns -1 for anything but an ASCII hexadecimal digit; DecodePercentEscapes relies on that to
// leave such a "%" alone.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The character of one byte in Windows-1252; the five bytes that code page leaves undefined
// map to the control characters of the same code, as the system conversion does.
QChar windows1252Char(unsigned char byte)
{
    QStringDecoder decoder("windows-1252");
    const char raw = char(byte);
    const QString decoded = decoder(QByteArrayView(&raw, 1));
    // Also covers a decoder that yields nothing: the byte's own value is then used as the
    // character.
    if (decoded.size() != 1 || decoded[0] == QChar::ReplacementCharacter)
        return QChar(byte);
    return decoded[0];
}

} // namespace

QString AppDataFolder()
{
    // There is no separate low-integrity folder on this platform: the data location serves.
    return withoutTrailingSlash(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString AppDataSubfolder(const QString &first, const QString &second)
{
    // Without this check a failed query would produce "/first/second/", a path at the root of the
    // file system.
    const QString base = AppDataFolder();
    if (base.isEmpty())
        return QString();
    return base + QLatin1Char('/') + first + QLatin1Char('/') + second + QLatin1Char('/');
}

QString MakerFolder()
{
    const QString base = AppDataFolder();
    return base.isEmpty() ? QString() : base + QStringLiteral("/Brightfold");
}

QString LauncherFolder()
{
    return withoutTrailingSlash(
        AppDataSubfolder(QStringLiteral("Brightfold"), QStringLiteral("Launcher")));
}

QString AppCacheFolder()
{
    return withoutTrailingSlash(
        AppDataSubfolder(QStringLiteral("Brightfold"), QStringLiteral("tarnlms")));
}

QString SystemDriveCacheFolder()
{
    return QStringLiteral("/var/tmp/tarnlms/");
}

QString ProgramsFolder()
{
    return withoutTrailingSlash(
        QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
}

QString TempFolder()
{
    return withoutTrailingSlash(QDir::tempPath());
}

bool IsPrivateFolder(const QString &path)
{
    struct stat st
    {
    };
    const QByteArray native = QFile::encodeName(path);
    // lstat looks at a link itself, so a link to a folder fails S_ISDIR. The mask 0777 leaves the
    // set-id and sticky bits out of the comparison.
    return !native.isEmpty() && ::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0700;
}

namespace {
// A folder this process made for itself, removed at its end (in the process that made it only:
// a forked child that ends must not take it away from its parent).
struct OwnFolder
{
    // Stays empty, and the destructor does nothing, until ChoosePrivateRuntimeFolder has made a
    // folder with mkdtemp.
    QString path;
    pid_t owner = 0;
    ~OwnFolder()
    {
        if (!path.isEmpty() && owner == ::getpid())
            QDir(path).removeRecursively();
    }
};

// Tries three places in order and returns an empty text when even mkdtemp fails. It is meant to
// run once, through PrivateRuntimeFolder, since a second run could overwrite the path that
// OwnFolder has to remove.
QString ChoosePrivateRuntimeFolder()
{
    const QString runtime = withoutTrailingSlash(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    // An unset variable gives an empty text, which is not an absolute path, so the search moves on
    // to the temporary folder.
    if (QDir::isAbsolutePath(runtime) && IsPrivateFolder(runtime))
        return runtime;
    const QString shared =
        TempFolder() + QStringLiteral("/korvata-") + QString::number(::geteuid());
    // An existing folder is accepted here only as a candidate: anyone could have made that name in
    // the temporary folder, so IsPrivateFolder decides in either case.
    if (::mkdir(QFile::encodeName(shared).constData(), 0700) == 0 || errno == EEXIST) {
        if (IsPrivateFolder(shared))
            return shared;
    }
    // mkdtemp writes the chosen name over the X characters, so the pattern must be a modifiable
    // buffer. It creates the folder with mode 0700.
    std::string pattern = QFile::encodeName(shared).toStdString() + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return QString();
    // Static, so that the destructor removes the folder at the end of the process and not on
    // return from this function.
    static OwnFolder own;
    own.path = QFile::decodeName(pattern.c_str());
    own.owner = ::getpid();
    qCWarning(lcUtil, "The folder \"%s\" is not private to this user; \"%s\" is used instead.",
              qPrintable(QFileInfo::exists(shared) ? shared : runtime), qPrintable(own.path));
    return own.path;
}
} // namespace

QString PrivateRuntimeFolder()
{
    // The first call decides for the whole process: later changes to XDG_RUNTIME_DIR have no
    // effect, and an empty result is kept as well.
    static const QString folder = ChoosePrivateRuntimeFolder();
    return folder;
}

QString ProgramFolder()
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    // Resolves the link to the real program file. The result is empty when that file no longer
    // exists, for instance after it was deleted while running.
    const QString path = self.canonicalFilePath();
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

// Works on a plain list, so the choice does not depend on the volumes really mounted. The whole
// label must match, and the order of the list decides between several matches.
QString SelectMobileDrive(const QList<TVolume> &volumes)
{
    for (const TVolume &volume : volumes) {
        if (volume.label.compare(QLatin1String("Mobile"), Qt::CaseInsensitive) != 0)
            continue;
        QString root = volume.root;
        if (!root.endsWith(QLatin1Char('/')))
            root += QLatin1Char('/');
        return root;
    }
    return QString();
}

QString MobileDrive()
{
    QList<TVolume> volumes;
    // Local volumes only: network file systems are not drives of this machine.
    static const QByteArrayList network = {"nfs",        "nfs4",  "cifs", "smb3", "smbfs",
                                           "fuse.sshfs", "sshfs", "9p",   "afs",  "ceph"};
    // The file system type must equal an entry of the list exactly. Volumes that are not ready are
    // left out too.
    for (const QStorageInfo &info : QStorageInfo::mountedVolumes())
        if (info.isValid() && info.isReady() && !network.contains(info.fileSystemType()))
            volumes.append({info.rootPath(), info.name()});
    return SelectMobileDrive(volumes);
}

// Goes through the text once from left to right, changing it in place; from marks where the search
// for the next "%" resumes.
QString DecodePercentEscapes(const QString &text)
{
    QString result = text;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = result.indexOf(QLatin1Char('%'), from);
        // A "%" needs two characters after it; no later one has more room.
        if (at < 0 || at + 2 >= result.size())
            break;
        const int high = hexValue(result[at + 1]);
        const int low = hexValue(result[at + 2]);
        if (high < 0 || low < 0) {
            // Only the "%" is skipped, since the next character may start a valid escape: "%%41"
            // becomes "%A".
            from = at + 1;
            continue;
        }
        result.replace(at, 3,
                       QString(windows1252Char(static_cast<unsigned char>(high * 16 + low))));
        // Continues behind the decoded character so that it is not decoded again: "%2541" becomes
        // "%41", not "A".
        from = at + 1;
    }
    return result;
}

// Percent escapes come first, so "%3CTempDir%3E" is expanded like "<TempDir>". A placeholder whose
// folder query fails is replaced by an empty text.
QString ExpandPlaceholders(const QString &text)
{
    QString result = DecodePercentEscapes(text);
    struct Placeholder
    {
        const char *name;
        QString (*value)();
    };
    // The order matters, because each replacement also scans text inserted by the earlier ones.
    // The values of <MobileDir> and <TarnLmsDir> end in "/", while the other folders normally come
    // without it.
    static const Placeholder placeholders[] = {
        {"<MobileDir>", &MobileDrive},
        {"<AppTarnLmsDir>", &AppCacheFolder},
        {"<TarnLmsDir>", &SystemDriveCacheFolder},
        {"<ProgDir>", &ProgramsFolder},
        {"<TempDir>", &TempFolder},
        {"<SameDir>", &ProgramFolder},
        {"<LaunchDir>", &LauncherFolder},
        {"<AppDir>", &MakerFolder},
    };
    for (const Placeholder &p : placeholders) {
        const QLatin1String name(p.name);
        // Only query the system (e.g. the mounted volumes) when the placeholder is used.
        if (result.contains(name, Qt::CaseInsensitive))
            result.replace(name, p.value(), Qt::CaseInsensitive);
    }
    // Tested after the expansion, so a blank that came in with a folder's path counts too.
    if (result.contains(QLatin1Char('=')) && result.contains(QLatin1Char(' ')) &&
        !result.contains(QLatin1Char('"'))) {
        // The quotes run from behind the first "=" to the end of the text: DIR=/a b becomes
        // DIR="/a b", and A=1 B=2 becomes A="1 B=2".
        result.insert(result.indexOf(QLatin1Char('=')) + 1, QLatin1Char('"'));
        result += QLatin1Char('"');
    }
    return result;
}

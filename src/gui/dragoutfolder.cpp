// SPDX-License-Identifier: MIT
#include "gui/dragoutfolder.h"

#include "util/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Signal 0 only tests whether the process exists. The pid > 0 test is needed because kill() takes
// zero and negative numbers as process groups.
bool ProcessRunning(qint64 pid)
{
    // EPERM: the process exists but belongs to someone else.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Creates the per-user base folder, or accepts it when it is a real folder of this user: a
// folder or link planted by someone else in the shared temporary folder is refused.
void EnsurePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is accepted here because the checks below decide whether an existing entry will do.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw Exception(
            QCoreApplication::translate("TDragOutFolder", "Cannot create the folder \"%1\"!")
                .arg(path));
    struct stat st;
    // lstat() does not follow links, so a link to a folder fails S_ISDIR where stat() would accept
    // it.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        throw Exception(QCoreApplication::translate("TDragOutFolder",
                                                    "The folder \"%1\" is not a private folder!")
                            .arg(path));
}

// The name becomes a single path component; a NUL would end the native path early.
QString SafeFileName(QString name)
{
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.remove(QChar(0));
    return name;
}
} // namespace

TDragOutFolder::TDragOutFolder(QString base) : m_base(std::move(base)) {}

TDragOutFolder::~TDragOutFolder()
{
    // The path is empty until a first Write has made the folder. Without this test QDir("") would
    // mean the current directory, and that would be removed.
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

QString TDragOutFolder::DefaultBase()
{
    return QDir::tempPath() + QStringLiteral("/korvata-designer-%1").arg(::getuid());
}

TDragOutFolder &TDragOutFolder::Session()
{
    // Built at the first use and destroyed at normal program exit, which removes the session
    // folder.
    static TDragOutFolder folder;
    return folder;
}

void TDragOutFolder::RemoveStaleSessions(const QString &base)
{
    const QFileInfo info(base);
    // isDir() follows links, hence the separate link test.
    if (!info.isDir() || info.isSymLink() || info.ownerId() != ::getuid())
        return;
    const QDir dir(base);
    for (const QString &entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        // Only entries whose whole name is a number are candidates.
        if (ok && pid != QCoreApplication::applicationPid() && !ProcessRunning(pid))
            QDir(dir.filePath(entry)).removeRecursively();
    }
}

void TDragOutFolder::ensureSession()
{
    if (!m_path.isEmpty())
        return;
    EnsurePrivateFolder(m_base);
    const QString path =
        m_base + QLatin1Char('/') + QString::number(QCoreApplication::applicationPid());
    EnsurePrivateFolder(path);
    // Set last: when a folder is refused, the path stays empty and the next Write tries again.
    m_path = path;
}

QStringList TDragOutFolder::Write(const std::vector<std::pair<QString, QByteArray>> &files)
{
    ensureSession();
    const QString folder = m_path + QLatin1Char('/') + QString::number(++m_dragCount);
    QDir(folder).removeRecursively(); // left by an earlier process of the same id
    EnsurePrivateFolder(folder);
    QStringList paths;
    QSet<QString> used;
    for (const auto &[name, bytes] : files) {
        QString fileName = SafeFileName(name);
        const QString stem = QFileInfo(fileName).completeBaseName();
        const QString suffix = QFileInfo(fileName).suffix();
        // Names are compared in lower case, so "a.txt", "a.txt", "A.TXT" become "a.txt", "a
        // (2).txt", "A (3).TXT": for the third, "a (2).txt" is taken already.
        for (int n = 2; used.contains(fileName.toLower()); ++n)
            fileName = suffix.isEmpty() ? QStringLiteral("%1 (%2)").arg(stem).arg(n)
                                        : QStringLiteral("%1 (%2).%3").arg(stem).arg(n).arg(suffix);
        used.insert(fileName.toLower());
        const QString path = folder + QLatin1Char('/') + fileName;
        QSaveFile file(path);
        // QSaveFile puts the file under its final name only at commit(), so a failed write leaves
        // no partial file there.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw Exception(tr("Cannot write the file \"%1\"!").arg(path));
        paths << path;
    }
    return paths;
}

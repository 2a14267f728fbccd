// SPDX-License-Identifier: MIT
#pragma once

// Files that commands read and write, told apart by what they are and by identity. Readers take
// regular files only: a directory, FIFO, socket or device is refused with a message that says
// which, and opening a FIFO never waits for a writer. Writers refuse an existing output that is
// not a regular file (a save beside /dev/full would replace the device) and an output that is
// one of the command's inputs.

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

class QFile;

// Opens path read-only when it is a regular file and returns the descriptor (close-on-exec,
// blocking reads; the caller closes it). Otherwise raises EFOpenError
// "Cannot open file \"<absolute path>\". <reason>": the system's text ("No such file or
// directory", "Permission denied", ...) or RegularFileKind's text for what the path is.
int OpenRegularFileDescriptor(const QString &path);
// The same into file, which owns the descriptor afterwards. Qt keeps no name for a file opened
// from a descriptor: file.fileName() is empty, so callers keep path for their messages.
void OpenRegularFile(QFile &file, const QString &path);

// Why an existing path is not a regular file: "Is a directory", "Is a FIFO, not a regular
// file", "Is a device, not a regular file", "Is a socket, not a regular file"; empty for a
// regular file or a path that does not exist (symbolic links are followed).
QString NonRegularFileReason(const QString &path);

// Raises EFOpenError "Cannot create file \"<absolute path>\". <reason>" when output exists and
// is not a regular file, or when it is the same file as one of inputs ("It is also an input
// of the command.").
void CheckOutputFile(const QString &output, const QStringList &inputs = {});

// While an object of this class lives, every file the process opens for reading (through
// OpenRegularFileDescriptor, TFileStream and the streams built on them) is recorded by device
// and inode. A command checks its output against them before it writes: the files it read
// through its inputs (the courses named by plans, their core archives) are inputs too.
class TReadFiles
{
public:
    TReadFiles();
    ~TReadFiles();
    TReadFiles(const TReadFiles &) = delete;
    TReadFiles &operator=(const TReadFiles &) = delete;

    // Raises EFOpenError "Cannot create file \"<absolute path>\". It is also an input of the
    // command." when output exists and is one of the files read.
    void CheckOutput(const QString &output) const;
    // Records the open file fd when an object lives (called by the openers).
    static void Note(int fd);
};

// Whether a and b name one existing file: the same device and inode, so that links, "." and
// ".." and other spellings are seen through. False when either does not exist.
[[nodiscard]] bool IsSameFile(const QString &a, const QString &b);

// One file to save: its path and its complete new content.
struct TFileToSave
{
    QString path;
    QByteArrayView bytes;
};

// Saves files side by side: each is written to a temporary file beside it (TAtomicFile) and the
// temporary files replace the outputs only when every one of them was written completely, in
// the order given (put the file that makes the others count last). On any failure nothing is
// replaced and no temporary file is left; the error is EFOpenError
// "Cannot create file \"<absolute path>\". <the system's text>". Each output must pass
// CheckOutputFile (a device or other special file is never replaced).
void SaveFiles(const QList<TFileToSave> &files);
inline void SaveFile(const QString &path, QByteArrayView bytes)
{
    SaveFiles({{path, bytes}});
}

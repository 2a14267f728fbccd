// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The block a later start of the designer hands to the first instance (little-endian):
//   0  4     the first instance's process id
//   4  4     foreign flag: 0 for this protocol, 1 for a block made by the variant without a
//            command line
//   8  4     0 (no guard handle is passed between processes)
//   12 4096  the forwarded command line in UTF-8, zero-terminated when shorter than the field
namespace InstanceBlock {
constexpr int Size = 4108;
constexpr int CommandLineOffset = 12;
constexpr int CommandLineSize = 4096;

// The block of a later start: the command line is cut to the field, never inside a character.
QByteArray Make(qint64 firstInstancePid, const QString &commandLine);

// The program's whole command line as one text: the arguments separated by blanks, those that
// name an existing file or hold blanks or quotes in double quotes, so that the first
// instance reads each of them back as one item.
QString CommandLineText(const QStringList &arguments);

// The arguments as the first instance, which may run in another folder, must read them: every
// file argument (a comma list of baggages item by item) by its absolute path as seen from the
// current folder; switches ("-x", "/X") and URLs stay as they are. The first argument is the
// program itself.
QStringList AbsoluteFileArguments(const QStringList &arguments);
} // namespace InstanceBlock

// Fills the list with the command line of a block, split as a comma text. A block of the
// foreign variant (or one too short to hold a command line) raises
// "internal error (Instance parameters): foreign executable".
void ReadForwardedCommandLine(const QByteArray &block, QStringList &list);

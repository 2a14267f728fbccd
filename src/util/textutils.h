// SPDX-License-Identifier: MIT
#pragma once

// Small text helpers several subsystems rely on for exact output: course language codes and
// names, durations, hex dumps for error messages, the percentage test, ordered comparison,
// plural suffixes, comma texts and the process-wide drawing language.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>

// Language codes are one byte; 0 is "None", 127 stands for an undefined language.
constexpr int LanguageNone = 0;
constexpr int LanguageGerman = 1;
constexpr int LanguageEnglish = 2;
constexpr int LanguageJapanese = 8;
constexpr int LanguageKorean = 20;
constexpr int LanguageChineseSimplified = 22;
constexpr int LanguageThai = 25;
constexpr int LanguageUndefined = 127;
// Number of named languages (codes 0 .. LanguageCount - 1).
constexpr int LanguageCount = 29;

// The name of a language code ("German" for 1); empty for codes without a name.
// Whether every byte is ASCII (below 0x80).
[[nodiscard]] bool IsAsciiBytes(QByteArrayView bytes);

QString LanguageName(int code);
// "English" in any case gives 2; otherwise the first code whose name equals name without
// regard to case; otherwise 127 when useUndefined, else 0.
int LanguageFromName(const QString &name, bool useUndefined);
// The first code of a comma-separated list ("8,2" gives 8); 127 for an empty list. A first
// element that is not an integer raises EConvertError.
int FirstLanguage(const QString &list);

// "m:ss" below one hour, "h:mm:ss" from one hour on; negative values count as 0.
QString FormatDuration(qint64 seconds);

// At most limit bytes, perLine per line: hex pairs each followed by a blank, one more blank,
// the bytes as characters each followed by a blank ("." for bytes below 0x21 or above 0x7F).
// Lines are separated by "\n" when multiLine; otherwise only the first line is produced. Ends
// with the separator ("\n" or a blank) and "(N bytes)" with the full length.
QString HexDump(const void *data, int length, int limit, bool multiLine, int perLine);

// With "%": the text without its last character is a non-negative decimal integer ("50%");
// without: the text is a decimal integer of any sign ("-5").
[[nodiscard]] bool IsPercentageText(const QString &text);

// Locale-aware, case-sensitive comparison under the invariant locale; texts that the locale
// calls equal but that differ are ordered by their UTF-8 bytes. Returns -1, 0 or 1.
int CompareTextOrdered(const QString &a, const QString &b);

// yForm: "y" for 1, "ies" otherwise; without yForm: "" for 1, "s" otherwise.
QString PluralSuffix(qint64 count, bool yForm);

// The text in upper case equals "TRUE".
bool TextIsTrue(const QString &text);

// The user's display name (full name, else the login name), at most 50 characters; computed
// once.
const QString &UserDisplayName();

// Splits a comma text by the string list rules: pieces are separated by commas or blanks
// (any character up to U+0020, NUL included), a piece that starts with a double quote runs to the
// closing quote (doubled quotes stand for one), and a comma at the very end or directly after
// another separator gives an empty piece.
QStringList SplitCommaText(const QString &text);

// A message text with every long run of quoted input cut: a piece between quotes, brackets or
// line breaks longer than limit characters keeps its first limit characters followed by
// "… (N bytes)", N its length in UTF-8. Texts from hostile files stay readable and small.
inline constexpr qsizetype kQuotedInputLimit = 300;
QString ShortenQuotedInput(const QString &text, qsizetype limit = kQuotedInputLimit);
// Joins pieces into a comma text; pieces holding blanks, commas or quotes (or empty ones)
// are quoted.
QString JoinCommaText(const QStringList &pieces);

// Replaces every "[#n]" (n a decimal text identifier; EConvertError otherwise) by lookup(n), at
// the same place; references inside inserted texts expand too. A reference to a text that is
// being expanded already stays as written (texts that refer to each other would expand
// forever), and after MaxReferenceExpansions replacements the rest stays as written, so that
// texts referring to others many times over cannot grow the result without bound.
using TReferenceLookup = std::function<QString(quint32 id)>;
QString ExpandTextReferences(const QString &text, const TReferenceLookup &lookup);
constexpr int MaxReferenceExpansions = 1000;

// The process-wide drawing language: 127 (undefined) at start-up; the project interface sets
// it for courses translated to Japanese, Korean, Chinese (simplified) or Thai.
int DrawingLanguage();
void SetDrawingLanguage(int language);

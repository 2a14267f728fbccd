// SPDX-License-Identifier: MIT
#pragma once

#include <QChar>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

class TStream;

// Token kinds. Any other kind value is a single character whose code is the kind (':' 58 ...).
enum : quint16 {
    ptEndOfInput = 0,
    ptNoToken = 1, // internal: nothing read yet; the first query reads a token
    ptIdentifier = 2,
    ptString = 3,
    ptInteger = 4,
    ptFloat = 5,
};

class TSimpleDeclParser;

// Identifiers of the notation compare without case: the key of a name in an index of names.
inline QString IdentifierKey(QStringView name)
{
    return name.toString().toCaseFolded();
}

// Called whenever the line number advances.
using TLineAdvanceEvent = std::function<void(TSimpleDeclParser &parser, int line)>;
// Receives parse errors instead of the "Parse Error" message box; position = (column, line).
using TParseErrorEvent = std::function<void(const QPoint &position, const QString &message)>;

// The tokenizer of the declaration notation. It reads its source stream in one pass through a
// fixed 4096-unit buffer; only the current token is kept and its text is produced on request.
// Blanks, comments and compiler directives (with conditional sections) are skipped before each
// token. Every fault goes through Fail: OnParseError or a "Parse Error" box, then EAbort.
class TSimpleDeclParser
{
public:
    static constexpr int BufferUnits = 4096;

    // wide: the stream holds UTF-16 units (a leading byte order mark is skipped); otherwise bytes
    // that are widened one to one. The stream is not owned.
    explicit TSimpleDeclParser(TStream &stream, bool wide = true);
    // Seeks the stream back over everything read ahead, to the start of the current token.
    ~TSimpleDeclParser();
    TSimpleDeclParser(const TSimpleDeclParser &) = delete;
    TSimpleDeclParser &operator=(const TSimpleDeclParser &) = delete;

    // Reads the next token, makes it current and returns its kind.
    quint16 Advance();
    // The current kind; reads the first token when none was read yet. Never advances otherwise.
    quint16 Kind();
    // A string token's value; otherwise the source text of the token.
    QString Text() const;
    // Decimal ('$' hexadecimal, '-' negative) value of Text; EConvertError when not a number.
    qint32 IntegerOfToken() const;
    // IntegerOfToken, a text that is not a number failing the parse with the conversion's message.
    qint32 CheckedInteger();
    // Value of the token text without its suffix, '.' as decimal separator.
    long double FloatOfToken() const;
    // The suffix character of a float token ('C', 'D', 'S' in either case), 0 when none.
    QChar FloatSuffix() const { return m_floatSuffix; }

    // Fails unless the current kind is kind.
    void Expect(quint16 kind);
    // Expects kind, moves past the token and returns its text.
    QString Consume(quint16 kind);
    // True when the current token is an identifier equal to word ignoring case.
    [[nodiscard]] bool IsWord(QStringView word);
    // Fails unless IsWord(word).
    void ExpectWord(QStringView word);
    // Expects an identifier and extends it over '.'-separated identifier parts written without
    // blanks (A.B.C); returns the whole text.
    QString ReadDottedName();
    // Reads the names of a declaration, "NAME {, NAME} :", and stops at what follows the colon.
    // A name that taken() reports, or that repeats in the list ignoring case, fails as
    // "Duplicate identifier NAME".
    QStringList ReadDeclaredNames(const std::function<bool(const QString &name)> &taken);
    // Reports message and ends parsing by raising EAbort.
    [[noreturn]] void Fail(const QString &message);

    int Line() const { return m_line; }
    // Column of the current position (units since the line start, plus 1).
    int Column() const;

    // The letter switches A..Z set by {$X+} directives.
    bool Switch(char letter) const;
    void SetSwitch(char letter, bool on);
    // The define list ({$define}/{$undef}); names compared ignoring case.
    void Define(const QString &name);
    void Undefine(const QString &name);
    [[nodiscard]] bool IsDefined(const QString &name) const;

    TLineAdvanceEvent OnLineAdvance;
    TParseErrorEvent OnParseError;

private:
    int at(int offset); // the unit at m_pos + offset, -1 at the end of the text
    bool refill();
    void skipBlanks();
    bool skipLineBreak();
    void newLine();
    void skipComment(char16_t closing, int openLength);
    void skipPastClose(bool closeIsBrace, const QString &endMessage);
    void directive(int openLength);
    void skipSection(bool elseActivates);
    QString directiveWord();
    void directiveEnd(bool closeIsBrace);
    bool readSwitchItem(const QString &word, bool closeIsBrace);
    void skipDirectiveBlanks();
    quint16 readToken();
    void readString();
    void readNumber();
    QString kindText(quint16 kind) const;

    TStream &m_stream; // not owned
    bool m_wide;
    std::vector<char16_t> m_buffer;
    int m_fillEnd = 0;      // one past the last unit read from the stream
    int m_logicalEnd = 0;   // one past the last complete line in the buffer
    int m_pos = 0;          // current position
    int m_tokenStart = 0;   // first unit of the current token
    qint64 m_consumed = 0;  // units dropped from the buffer before index 0
    qint64 m_lineStart = 0; // absolute unit offset of the current line's first unit
    int m_line = 1;
    bool m_streamEnded = false;
    bool m_inToken = false;
    int m_openSections = 0; // active conditional sections awaiting their endif
    quint16 m_kind = ptNoToken;
    QChar m_floatSuffix;
    QString m_stringValue;
    std::array<bool, 26> m_switches{};
    QSet<QString> m_defines; // case-folded names
};

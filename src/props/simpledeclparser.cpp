// SPDX-License-Identifier: MIT
#include "props/simpledeclparser.h"

#include "util/errors.h"
#include "util/messageservice.h"
#include "util/stream.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace {

// Text units are returned as values from 0 up, so -1 cannot be mistaken for a character.
constexpr int kEof = -1;

bool isLineBreak(int c)
{
    return c == '\r' || c == '\n' || c == 0x2028;
}

// True for line breaks too, so callers that count lines or must stay on one line test for a break
// first. The c > 0 test rejects kEof as well as a zero unit.
bool isWhite(int c)
{
    return c > 0 && QChar::isSpace(char32_t(c));
}

bool isLetterCategory(QChar::Category cat)
{
    switch (cat) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_Letter:
        return true;
    default:
        return false;
    }
}

bool isIdentStart(int c)
{
    if (c < 0)
        return false;
    if (c < 128)
        return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return isLetterCategory(QChar::category(char32_t(c)));
}

bool isIdentPart(int c)
{
    if (c < 0)
        return false;
    if (c < 128)
        return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               (c >= '0' && c <= '9');
    const QChar::Category cat = QChar::category(char32_t(c));
    switch (cat) {
    case QChar::Number_DecimalDigit:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Punctuation_Connector:
    case QChar::Other_Format:
        return true;
    default:
        return isLetterCategory(cat);
    }
}

// Wider than isAsciiDigit: beyond ASCII, anything Unicode classes as a number extends a numeric
// token. Whether such a token has a usable value is decided later, when IntegerOfToken or
// FloatOfToken converts it.
bool isDigit(int c)
{
    if (c < 0)
        return false;
    if (c < 128)
        return c >= '0' && c <= '9';
    return QChar::isNumber(char32_t(c));
}

bool isHexDigit(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Used where the digit's value is computed as d - '0', which holds for '0' to '9' only.
bool isAsciiDigit(int c)
{
    return c >= '0' && c <= '9';
}

// Long switch names and the letters they set.
struct LongSwitch
{
    const char *name;
    char letter;
};
constexpr LongSwitch kLongSwitches[] = {
    {"align", 'A'},           {"booleval", 'B'},    {"assertions", 'C'},     {"debuginfo", 'D'},
    {"importeddata", 'G'},    {"longstrings", 'H'}, {"iochecks", 'I'},       {"writableconst", 'J'},
    {"localsymbols", 'L'},    {"typeinfo", 'M'},    {"optimization", 'O'},   {"openstrings", 'P'},
    {"overflowchecks", 'Q'},  {"rangechecks", 'R'}, {"typedaddress", 'T'},   {"savedivide", 'U'},
    {"varstringchecks", 'V'}, {"stackframes", 'W'}, {"extendedsyntax", 'X'}, {"referenceinfo", 'Y'},
};

// Ignores case and returns 0 for a word not in the table, which readSwitchItem takes as "not a
// switch".
char longSwitchLetter(const QString &word)
{
    for (const LongSwitch &s : kLongSwitches)
        if (word.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
            return s.letter;
    return 0;
}

bool sameWord(const QString &word, const char *keyword)
{
    return word.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

const QString kInvalidDirective = QStringLiteral("Invalid compiler directive.");
const QString kUnexpectedEnd = QStringLiteral("Unexpected end of file");

} // namespace

// Reads no token yet, so handlers, defines and switches set after construction already apply to
// the first one. In wide mode a leading byte order mark is swallowed; otherwise the one or two
// bytes probed are given back for refill to read as text.
TSimpleDeclParser::TSimpleDeclParser(TStream &stream, bool wide)
    : m_stream(stream), m_wide(wide), m_buffer(BufferUnits, 0)
{
    if (m_wide) {
        quint16 mark = 0;
        const qint64 n = m_stream.Read(&mark, 2);
        if (n == 2 && (mark == 0xFEFF || mark == 0xFFFE))
            return;
        if (n > 0)
            m_stream.Seek(-n, soCurrent);
    }
}

TSimpleDeclParser::~TSimpleDeclParser()
{
    // Leave the stream at the start of the current token.
    const int start = m_kind == ptNoToken ? 0 : std::clamp(m_tokenStart, 0, m_fillEnd);
    // The buffer usually holds more than was parsed. With m_fillEnd 100 and the token at 40, the
    // stream moves back 60 bytes, or 120 in wide mode. The stream must therefore be able to seek.
    const qint64 readAhead = qint64(m_fillEnd - start) * (m_wide ? 2 : 1);
    if (readAhead > 0)
        m_stream.Seek(-readAhead, soCurrent);
}

// Refills the buffer; returns true when more text became available.
bool TSimpleDeclParser::refill()
{
    if (m_streamEnded && m_logicalEnd == m_fillEnd)
        return false;
    // First unit that must survive the move. Inside a token that is the token's start, because
    // Text() reads straight from the buffer; between tokens everything before m_pos may go.
    const int keep = std::max(0, m_inToken ? std::min(m_tokenStart, m_pos) : m_pos);
    // The old end in the coordinates after the move, so the final comparison tells whether text
    // was really gained.
    const int oldLogicalEnd = m_logicalEnd - keep;
    if (keep > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + keep,
                     size_t(m_fillEnd - keep) * sizeof(char16_t));
        // m_consumed + m_pos is the absolute position in units and stays the same across the move.
        // m_lineStart and Column() depend on that. Outside a token m_tokenStart may turn negative
        // here, which Text() checks for.
        m_consumed += keep;
        m_fillEnd -= keep;
        m_pos -= keep;
        m_tokenStart -= keep;
    }
    // A stream may deliver less than asked for, so reading goes on until the buffer is full or the
    // stream yields nothing.
    while (!m_streamEnded && m_fillEnd < BufferUnits) {
        const int freeUnits = BufferUnits - m_fillEnd;
        if (m_wide) {
            const qint64 n = m_stream.Read(m_buffer.data() + m_fillEnd, qint64(freeUnits) * 2);
            if (n <= 0)
                m_streamEnded = true;
            if (n & 1) {
                // A lone trailing byte cannot form a unit; give it back.
                m_stream.Seek(-1, soCurrent);
                m_streamEnded = true;
            }
            m_fillEnd += int(std::max<qint64>(n, 0) / 2);
        } else {
            char bytes[BufferUnits];
            const qint64 n = m_stream.Read(bytes, freeUnits);
            if (n <= 0)
                m_streamEnded = true;
            // Each byte becomes one unit of the same value. The cast through quint8 keeps bytes
            // from 128 up in the range 0x80 to 0xFF instead of sign-extending them.
            for (qint64 i = 0; i < n; ++i)
                m_buffer[size_t(m_fillEnd + i)] = char16_t(quint8(bytes[i]));
            m_fillEnd += int(std::max<qint64>(n, 0));
        }
    }
    if (m_fillEnd == BufferUnits && !m_streamEnded) {
        // Only complete lines are scanned; the rest waits for the next refill.
        int end = m_fillEnd;
        // A '\r' does not count as a line end here, so a "\r\n" pair is never cut in two by the
        // logical end.
        while (end > 0 && m_buffer[size_t(end - 1)] != u'\n' && m_buffer[size_t(end - 1)] != 0x2028)
            --end;
        // No line end lies beyond the text already handed out, so the line does not fit in the
        // buffer together with what must be kept.
        if (end <= std::max(oldLogicalEnd, m_pos)) {
            m_logicalEnd = m_fillEnd;
            Fail(QStringLiteral("Line too long"));
        }
        m_logicalEnd = end;
    } else {
        m_logicalEnd = m_fillEnd;
    }
    return m_logicalEnd > oldLogicalEnd;
}

// Looks ahead without consuming. A refill may shift the buffer and change m_pos, so a buffer index
// saved before this call can be stale after it. The loop repeats because one refill may not bring
// enough text for the offset.
int TSimpleDeclParser::at(int offset)
{
    while (m_pos + offset >= m_logicalEnd) {
        if (!refill())
            return kEof;
    }
    return m_buffer[size_t(m_pos + offset)];
}

// Must be called once m_pos is past the break, since the current position becomes the start of the
// new line, where Column() gives 1.
void TSimpleDeclParser::newLine()
{
    ++m_line;
    m_lineStart = m_consumed + m_pos;
    if (OnLineAdvance)
        OnLineAdvance(*this, m_line);
}

// Passes over a line break at the current position; false when there is none.
bool TSimpleDeclParser::skipLineBreak()
{
    const int c = at(0);
    // "\r\n" counts as one line, and so does a lone '\r'. Looking for the '\n' may itself refill
    // the buffer.
    if (c == '\r') {
        ++m_pos;
        if (at(0) == '\n')
            ++m_pos;
    } else if (c == '\n' || c == 0x2028) {
        ++m_pos;
    } else {
        return false;
    }
    newLine();
    return true;
}

void TSimpleDeclParser::skipBlanks()
{
    for (;;) {
        const int c = at(0);
        if (c == kEof)
            return;
        // Comes before the white space test, which would also accept a line break but would not
        // count the line.
        if (skipLineBreak())
            continue;
        if (isWhite(c)) {
            ++m_pos;
        } else if (c == '{') {
            // The argument is the length of the opening mark, and directive() also derives from it
            // which closing mark to look for.
            if (at(1) == '$')
                directive(2);
            else
                skipComment('}', 1);
        } else if (c == '(' && at(1) == '*') {
            if (at(2) == '$')
                directive(3);
            else
                skipComment('*', 2);
        } else if (c == '/' && at(1) == '/') {
            m_pos += 2;
            // Stops in front of the line break, so that the next round of the outer loop counts
            // it.
            for (int d = at(0); d != kEof && !isLineBreak(d); d = at(0))
                ++m_pos;
        } else {
            return;
        }
    }
}

// Skips a comment; closing is '}' or '*' (for "*)").
void TSimpleDeclParser::skipComment(char16_t closing, int openLength)
{
    m_pos += openLength;
    skipPastClose(closing == u'}', kUnexpectedEnd);
}

// Moves past the "}" (closeIsBrace) or "*)" that ends a comment or directive, counting the lines
// on the way; fails with endMessage when the text ends first.
void TSimpleDeclParser::skipPastClose(bool closeIsBrace, const QString &endMessage)
{
    // Comments do not nest: the first closing mark ends them, so "{ a { b }" is complete. Line
    // breaks go through skipLineBreak to keep line numbers right for later messages.
    for (;;) {
        const int c = at(0);
        if (c == kEof)
            Fail(endMessage);
        if (skipLineBreak())
            continue;
        if (closeIsBrace && c == '}') {
            ++m_pos;
            return;
        }
        if (!closeIsBrace && c == '*' && at(1) == ')') {
            m_pos += 2;
            return;
        }
        ++m_pos;
    }
}

void TSimpleDeclParser::skipDirectiveBlanks()
{
    for (int c = at(0); c != kEof && !isLineBreak(c) && isWhite(c); c = at(0))
        ++m_pos;
}

// Reads an identifier at the current position (empty when none starts there).
QString TSimpleDeclParser::directiveWord()
{
    // The word is collected in a string of its own because a refill between tokens may drop text
    // already passed from the buffer.
    QString word;
    if (!isIdentStart(at(0)))
        return word;
    for (int c = at(0); isIdentPart(c); c = at(0)) {
        word.append(QChar(char16_t(c)));
        ++m_pos;
    }
    return word;
}

// Moves past the end of the directive ("}" or "*)").
void TSimpleDeclParser::directiveEnd(bool closeIsBrace)
{
    skipPastClose(closeIsBrace, kInvalidDirective);
}

// One switch item of a directive: "R+" or "rangechecks on". False when word is no switch.
bool TSimpleDeclParser::readSwitchItem(const QString &word, bool closeIsBrace)
{
    const int sign = at(0);
    // The sign must follow the letter directly, as in "R+"; with a blank between them this form
    // does not match.
    if (word.size() == 1 && word[0].toLatin1() != 0 && std::isalpha(word[0].toLatin1()) &&
        (sign == '+' || sign == '-')) {
        SetSwitch(word[0].toLatin1(), sign == '+');
        ++m_pos;
        return true;
    }
    // The long form needs a blank and then a word on the same line. Returning false is no error,
    // as directive() then passes over the rest; a known switch with a word other than on or off
    // does fail.
    const char letter = longSwitchLetter(word);
    if (!letter || !isWhite(at(0)) || isLineBreak(at(0)))
        return false;
    skipDirectiveBlanks();
    const QString value = directiveWord();
    if (value.isEmpty())
        return false;
    if (sameWord(value, "on"))
        SetSwitch(letter, true);
    else if (sameWord(value, "off"))
        SetSwitch(letter, false);
    else
        Fail(kInvalidDirective);
    return true;
}

void TSimpleDeclParser::directive(int openLength)
{
    // Length 2 is "{$" and length 3 is "(*$".
    const bool closeIsBrace = openLength == 2;
    m_pos += openLength;
    const QString word = directiveWord();
    if (word.isEmpty()) {
        directiveEnd(closeIsBrace);
        return;
    }
    if (sameWord(word, "ifdef") || sameWord(word, "ifndef")) {
        skipDirectiveBlanks();
        // A missing name counts as not defined, so an ifndef without a name opens its section.
        const bool defined = IsDefined(directiveWord());
        directiveEnd(closeIsBrace);
        // One comparison serves both words. For ifndef with an undefined name it is false ==
        // false, so the section is read; for ifdef with the same name it is false == true, so it
        // is skipped.
        if (defined == sameWord(word, "ifdef"))
            ++m_openSections;
        else
            skipSection(true);
    } else if (sameWord(word, "ifopt")) {
        skipDirectiveBlanks();
        const QString letter = directiveWord();
        if (letter.size() != 1 || !std::isalpha(letter[0].toLatin1()))
            Fail(kInvalidDirective);
        // The sign after the letter is not examined: the test is whether the switch is on.
        directiveEnd(closeIsBrace);
        if (Switch(letter[0].toLatin1()))
            ++m_openSections;
        else
            skipSection(true);
    } else if (sameWord(word, "else")) {
        // An else met here follows a part that was read, so its own part is skipped. skipSection
        // also consumes the endif, hence the count goes down here. The test keeps a stray else or
        // endif from taking it below zero.
        directiveEnd(closeIsBrace);
        skipSection(false);
        if (m_openSections > 0)
            --m_openSections;
    } else if (sameWord(word, "endif")) {
        directiveEnd(closeIsBrace);
        if (m_openSections > 0)
            --m_openSections;
    } else if (sameWord(word, "define") || sameWord(word, "undef")) {
        skipDirectiveBlanks();
        const QString name = directiveWord();
        if (!name.isEmpty()) {
            if (sameWord(word, "define"))
                Define(name);
            else
                Undefine(name);
        }
        directiveEnd(closeIsBrace);
    } else {
        QString item = word;
        // For "R+,Q-" the first round sets R and stops at the comma, the second sets Q. The first
        // item that is no switch ends the loop without an error, but a comma with no word after it
        // fails.
        while (readSwitchItem(item, closeIsBrace) && at(0) == ',') {
            ++m_pos;
            item = directiveWord();
            if (item.isEmpty())
                Fail(kInvalidDirective);
        }
        directiveEnd(closeIsBrace);
    }
}

// Skips an inactive conditional section up to its endif (or, when elseActivates, up to an else
// that opens the active part). Nested conditional sections are counted, not recursed into.
void TSimpleDeclParser::skipSection(bool elseActivates)
{
    // Number of nested sections open inside the skipped one. With A undefined, "{$ifdef A} {$ifdef
    // B} {$endif} {$endif}" goes to 1 at B, back to 0 at the first endif, and ends at the second.
    int depth = 0;
    for (;;) {
        const int c = at(0);
        if (c == kEof)
            Fail(kUnexpectedEnd);
        if (skipLineBreak())
            continue;
        // Quoted text is passed as a whole so that '{$endif}' in a string does not end the
        // section. A doubled quote stays inside the string, and unlike in readString the text may
        // run over line breaks.
        if (c == '\'') {
            ++m_pos;
            for (int d = at(0); d != kEof; d = at(0)) {
                if (skipLineBreak())
                    continue;
                ++m_pos;
                if (d == '\'') {
                    if (at(0) != '\'')
                        break;
                    ++m_pos;
                }
            }
            continue;
        }
        if (c == '/' && at(1) == '/') {
            m_pos += 2;
            for (int d = at(0); d != kEof && !isLineBreak(d); d = at(0))
                ++m_pos;
            continue;
        }
        const bool brace = c == '{' && at(1) == '$';
        const bool paren = c == '(' && at(1) == '*' && at(2) == '$';
        if (!brace && !paren) {
            ++m_pos;
            continue;
        }
        m_pos += brace ? 2 : 3;
        const QString word = directiveWord();
        if (sameWord(word, "ifdef") || sameWord(word, "ifndef") || sameWord(word, "ifopt")) {
            ++depth;
        } else if (depth == 0 && sameWord(word, "else")) {
            // Only an else at depth 0 belongs to this section. The part it opens is counted in
            // m_openSections so that its endif is matched later. When elseActivates is false the
            // else is passed over like other directives.
            if (elseActivates) {
                directiveEnd(brace);
                ++m_openSections;
                return;
            }
        } else if (sameWord(word, "endif")) {
            // The skipped section was not counted as open by this method, so m_openSections stays
            // untouched here.
            if (depth == 0) {
                directiveEnd(brace);
                return;
            }
            --depth;
        }
        // The rest of a skipped directive is passed over; a missing end is the end of the file.
        skipPastClose(brace, kUnexpectedEnd);
    }
}

// Joins adjacent quoted parts and '#' codes into one value: 'It''s'#33 gives It's! as a single
// token. The decoded text goes to m_stringValue, which Text() returns instead of the source text.
void TSimpleDeclParser::readString()
{
    m_stringValue.clear();
    for (;;) {
        const int c = at(0);
        if (c == '\'' || c == '"') {
            ++m_pos;
            for (;;) {
                const int d = at(0);
                if (d == kEof || isLineBreak(d))
                    Fail(QStringLiteral("Invalid string constant"));
                ++m_pos;
                if (d == c) {
                    // Only the single quote can be doubled to stand for itself. With double
                    // quotes, "a""b" is two parts that join to ab.
                    if (c == '\'' && at(0) == '\'') {
                        ++m_pos;
                        m_stringValue.append(QLatin1Char('\''));
                        continue;
                    }
                    break;
                }
                m_stringValue.append(QChar(char16_t(d)));
            }
        } else if (c == '#') {
            ++m_pos;
            quint32 code = 0;
            for (int d = at(0); isAsciiDigit(d); d = at(0)) {
                // Capping at each step keeps a long run of digits from overflowing: the largest
                // intermediate value is 0x10000 * 10 + 9.
                code = std::min<quint32>(code * 10 + quint32(d - '0'), 0x10000);
                ++m_pos;
            }
            m_stringValue.append(QChar(char16_t(code)));
        } else {
            return;
        }
    }
}

void TSimpleDeclParser::readNumber()
{
    m_kind = ptInteger;
    // Takes the first digit or the '-' unchecked. A lone '-' is thus an integer token too, and
    // IntegerOfToken rejects it.
    ++m_pos;
    while (isDigit(at(0)))
        ++m_pos;
    const int c = at(0);
    // In a range such as "1..5" the dots are not part of the number, so the token ends after the
    // 1.
    if (c == '.' && at(1) == '.')
        return;
    if (c != '.' && c != 'E' && c != 'e')
        return;
    m_kind = ptFloat;
    // Steps over the dot in "1.E-5", and the next test over the E, so that the common step below
    // lands behind the sign. For "2E+5" only the second test applies.
    if (c == '.' && (at(1) == 'E' || at(1) == 'e'))
        ++m_pos;
    if ((at(0) == 'E' || at(0) == 'e') && (at(1) == '+' || at(1) == '-'))
        ++m_pos;
    ++m_pos;
    while (isDigit(at(0)))
        ++m_pos;
    const int s = at(0);
    // The suffix stays in the token text, and m_floatSuffix tells FloatOfToken to cut it off. It
    // is recognised only after a dot or exponent, so "5c" is the integer 5 followed by an
    // identifier.
    if (s == 'C' || s == 'c' || s == 'D' || s == 'd' || s == 'S' || s == 's') {
        m_floatSuffix = QChar(char16_t(s));
        ++m_pos;
    }
}

quint16 TSimpleDeclParser::readToken()
{
    // From here refill keeps the text from m_tokenStart on. Both fields must be set before the
    // first look-ahead.
    m_inToken = true;
    m_tokenStart = m_pos;
    m_floatSuffix = QChar();
    const int c = at(0);
    m_tokenStart = m_pos; // a refill during the look-ahead may have moved the text
    if (c == kEof)
        return ptEndOfInput;
    if (isIdentStart(c)) {
        ++m_pos;
        while (isIdentPart(at(0)))
            ++m_pos;
        return ptIdentifier;
    }
    if (c == '\'' || c == '"' || c == '#') {
        readString();
        return ptString;
    }
    if (c == '$') {
        ++m_pos;
        while (isHexDigit(at(0)))
            ++m_pos;
        return ptInteger;
    }
    // A '-' starts a number wherever it appears; it is not returned as a token of its own.
    if (c == '-' || isDigit(c)) {
        readNumber();
        return m_kind;
    }
    ++m_pos;
    // Any other character is its own kind, which is why callers can compare kinds with ',' or ':'.
    return quint16(c);
}

quint16 TSimpleDeclParser::Advance()
{
    // Lets refill drop the previous token while blanks are skipped. Its text is lost after this
    // call, so copy it first, as Consume does.
    m_inToken = false;
    skipBlanks();
    m_kind = readToken();
    return m_kind;
}

quint16 TSimpleDeclParser::Kind()
{
    if (m_kind == ptNoToken)
        Advance();
    return m_kind;
}

// Strings come back decoded and without quotes, other tokens exactly as written. The result is
// empty before the first token and at the end of input.
QString TSimpleDeclParser::Text() const
{
    if (m_kind == ptString)
        return m_stringValue;
    if (m_kind == ptNoToken || m_tokenStart < 0 || m_pos <= m_tokenStart)
        return QString();
    return QString(reinterpret_cast<const QChar *>(m_buffer.data() + m_tokenStart),
                   m_pos - m_tokenStart);
}

qint32 TSimpleDeclParser::IntegerOfToken() const
{
    const QString text = Text();
    bool ok = false;
    qint64 value = 0;
    if (text.startsWith(QLatin1Char('$'))) {
        const QStringView digits = QStringView(text).mid(1);
        // More than 8 hex digits leave ok false, so the value is refused rather than cut to 32
        // bits.
        value = digits.size() <= 8 ? qint64(digits.toULongLong(&ok, 16)) : 0;
        if (ok)
            return qint32(quint32(value)); // "$FFFFFFFF" is -1
    } else {
        value = text.toLongLong(&ok, 10);
        // Decimals must fit as signed values: "2147483648" is refused although the hex form
        // "$80000000" is accepted.
        if (ok && value >= INT32_MIN && value <= INT32_MAX)
            return qint32(value);
    }
    throw EConvertError(PlatformText::invalidInteger(text));
}

// Turns a conversion fault into a parse error with a position. No return is needed after the catch
// because Fail throws.
qint32 TSimpleDeclParser::CheckedInteger()
{
    try {
        return IntegerOfToken();
    } catch (const EConvertError &e) {
        Fail(e.message());
    }
}

long double TSimpleDeclParser::FloatOfToken() const
{
    QString text = Text();
    if (!m_floatSuffix.isNull())
        text.chop(1);
    const QByteArray bytes = text.toLatin1();
    const char *first = bytes.constData();
    const char *last = first + bytes.size();
    long double value = 0;
    // toLatin1 writes '?' for characters it cannot hold, so a '?' means the text is no number.
    if (!bytes.isEmpty() && text.size() == bytes.size() && bytes.indexOf('?') < 0) {
        // from_chars takes no leading sign other than '-'.
        const auto result = std::from_chars(first, last, value);
        // The whole text must be used up; a number with something behind it is refused.
        if (result.ec == std::errc() && result.ptr == last)
            return value;
        // "1." is a complete number in the notation.
        if (bytes.endsWith('.')) {
            const auto again = std::from_chars(first, last - 1, value);
            if (again.ec == std::errc() && again.ptr == last - 1)
                return value;
        }
    }
    throw EConvertError(PlatformText::invalidFloat(Text()));
}

QString TSimpleDeclParser::kindText(quint16 kind) const
{
    switch (kind) {
    case ptIdentifier:
        return QStringLiteral("Identifier");
    case ptString:
        return QStringLiteral("String");
    case ptInteger:
    case ptFloat:
        return QStringLiteral("Number");
    default:
        return QString(QChar(char16_t(kind)));
    }
}

// Checks only and leaves the token current. It loads the first token if none was read yet.
void TSimpleDeclParser::Expect(quint16 kind)
{
    if (Kind() == kind)
        return;
    const QString found = Text();
    // Relies on the named kinds from ptIdentifier to ptFloat forming one unbroken range; other
    // kinds are shown as their character.
    if (kind >= ptIdentifier && kind <= ptFloat)
        Fail(QStringLiteral("%1 expected, but \"%2\" found!").arg(kindText(kind), found));
    Fail(QStringLiteral("\"%1\" expected, but \"%2\" found!").arg(kindText(kind), found));
}

QString TSimpleDeclParser::Consume(quint16 kind)
{
    Expect(kind);
    QString text = Text();
    Advance();
    return text;
}

bool TSimpleDeclParser::IsWord(QStringView word)
{
    // The kind test keeps a quoted 'array' from passing as the word array.
    return Kind() == ptIdentifier && Text().compare(word, Qt::CaseInsensitive) == 0;
}

void TSimpleDeclParser::ExpectWord(QStringView word)
{
    if (!IsWord(word))
        Fail(QStringLiteral("\"%1\" expected but \"%2\" found").arg(word.toString(), Text()));
}

// Reads "A, b:" into A and b, consumes the colon and leaves the token after it current. The
// callback reports names already in use elsewhere, while the list itself catches "A, a", since
// case is ignored.
QStringList
TSimpleDeclParser::ReadDeclaredNames(const std::function<bool(const QString &name)> &taken)
{
    QStringList names;
    for (;;) {
        Expect(ptIdentifier);
        const QString name = Text();
        if (taken(name) || names.contains(name, Qt::CaseInsensitive))
            Fail(QStringLiteral("Duplicate identifier ") + name);
        names.append(name);
        if (Advance() != ',')
            break;
        // The Expect at the top of the loop then rejects a comma with no name after it.
        Advance();
    }
    Consume(':');
    return names;
}

QString TSimpleDeclParser::ReadDottedName()
{
    Expect(ptIdentifier);
    // Works on characters rather than tokens, so blanks around a dot are not accepted: "A .B"
    // yields just A. The token grows in place, and the caller still has to Advance past it.
    while (at(0) == '.') {
        if (!isIdentStart(at(1))) {
            ++m_pos;
            Fail(QStringLiteral("Identifier expected"));
        }
        m_pos += 2;
        while (isIdentPart(at(0)))
            ++m_pos;
    }
    return Text();
}

// Does not return: it ends in EAbort even when a handler took the message, and callers count on
// that. The position given is where scanning stopped, not where the token began.
void TSimpleDeclParser::Fail(const QString &message)
{
    if (OnParseError)
        OnParseError(QPoint(Column(), m_line), message);
    else
        MessageService::show(QStringLiteral("Parse Error"),
                             message + QStringLiteral(" on line ") + QString::number(m_line),
                             MsgIcon::Error, mbOK);
    throw EAbort();
}

// Counts units from 1. With m_consumed 100, m_pos 25 and a line starting at 120 the column is 6.
int TSimpleDeclParser::Column() const
{
    return int(m_consumed + m_pos - m_lineStart) + 1;
}

bool TSimpleDeclParser::Switch(char letter) const
{
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    // Anything but a letter reads as off here and is ignored by SetSwitch.
    const int i = std::toupper(static_cast<unsigned char>(letter)) - 'A';
    return i >= 0 && i < 26 && m_switches[size_t(i)];
}

void TSimpleDeclParser::SetSwitch(char letter, bool on)
{
    const int i = std::toupper(static_cast<unsigned char>(letter)) - 'A';
    if (i >= 0 && i < 26)
        m_switches[size_t(i)] = on;
}

void TSimpleDeclParser::Define(const QString &name)
{
    // Names are stored case-folded, so Undefine and IsDefined must fold in the same way to find
    // them.
    m_defines.insert(name.toCaseFolded());
}

void TSimpleDeclParser::Undefine(const QString &name)
{
    m_defines.remove(name.toCaseFolded());
}

bool TSimpleDeclParser::IsDefined(const QString &name) const
{
    return !name.isEmpty() && m_defines.contains(name.toCaseFolded());
}

// SPDX-License-Identifier: MIT
// Tokenizes arbitrary bytes: the first byte chooses wide (UTF-16) or 8-bit input.
#include "fuzz_common.h"
#include "props/parserstream.h"
#include "props/simpledeclparser.h"
#include "util/errors.h"

#include <vector>

// Pulls tokens until the end of input and converts each number by its kind. A trap reports a token
// text longer than the parser's buffer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    silenceMessages();
    if (size == 0)
        return 0;
    // Bit 0 sets the width and bit 1, tested below, turns on dotted names: a first byte of 2 means
    // 8-bit input with dotted names.
    const bool wide = data[0] & 1;
    std::vector<uint8_t> bytes(data + 1, data + size);
    TParserStream stream(bytes.data(), qint32(bytes.size()));
    try {
        TSimpleDeclParser parser(stream, wide);
        parser.OnParseError = [](const QPoint &, const QString &) {};
        // The cap ends the loop even if Advance never reports the end.
        for (int i = 0; i < 100000 && parser.Advance() != ptEndOfInput; ++i) {
            // Copied before the conversions, so the length check judges the token as Advance left
            // it.
            const QString text = parser.Text();
            // A failed conversion costs just this token, while EAbort ends the whole input.
            try {
                if (parser.Kind() == ptInteger)
                    parser.IntegerOfToken();
                else if (parser.Kind() == ptFloat)
                    parser.FloatOfToken();
                else if (parser.Kind() == ptIdentifier && (data[0] & 2))
                    parser.ReadDottedName();
            } catch (const EConvertError &) {
            }
            if (text.size() > TSimpleDeclParser::BufferUnits)
                __builtin_trap();
        }
    } catch (const EAbort &) {
    }
    return 0;
}

// SPDX-License-Identifier: MIT
#include "launch/playercommandline.h"

#include "util/folders.h"

// Turns the launch values into a program path and an argument list, in the order window name, free
// parameters, LMS switches. Placeholders in a parameter are expanded before it is split, so one
// parameter can yield several arguments, whereas a switch value stays whole even with spaces.
// Empty values are left out. The folder must already end in a separator, as the name is simply
// appended.
TPlayerCommandLine BuildPlayerCommandLine(const TPlayerCommandValues &values)
{
    TPlayerCommandLine line;
    line.program = values.targetDir + values.executableName;
    line.arguments.append(QStringLiteral("/Window=") + values.windowName);
    for (const QString &param : values.params)
        if (!param.isEmpty())
            line.arguments.append(SplitCommandLine(ExpandPlaceholders(param)));
    const struct
    {
        const char *name;
        const QString &value;
    } switches[] = {
        {"/LmsUrl=", values.lmsUrl},
        {"/LmsUserName=", values.lmsUserName},
        {"/LmsFirstName=", values.lmsFirstName},
        {"/LmsLastName=", values.lmsLastName},
        {"/LmsCourseID=", values.lmsCourseID},
        {"/LmsGroupID=", values.lmsGroupID},
    };
    for (const auto &s : switches)
        if (!s.value.isEmpty())
            line.arguments.append(QLatin1String(s.name) + s.value);
    return line;
}

QStringList SplitCommandLine(const QString &text)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"')) {
            // Inside quotes a doubled quote stands for one literal quote: "a""b" becomes a"b.
            if (quoted && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                current += c;
                ++i;
            } else {
                quoted = !quoted;
            }
            // Set for quotes too, so that "" yields an empty argument.
            inArgument = true;
        } else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // Ends the last argument, even when its quote was never closed.
    if (inArgument)
        arguments.append(current);
    return arguments;
}

QString PlayerExecutableName(const QString &decodedLocation)
{
    QString name = decodedLocation;
    const qsizetype slash =
        qMax(name.lastIndexOf(QLatin1Char('/')),
             qMax(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char(':'))));
    // Without a separator slash is -1, which keeps the whole name.
    name = name.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes: a.b.zip gives a.b, while .zip stays unchanged.
    return dot > 0 ? name.left(dot) : name;
}

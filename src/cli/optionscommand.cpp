// SPDX-License-Identifier: MIT
// The headless "options" command: prints a course's preferences in the notation that
// LoadValuesText reads.
#include "cli/headlesscommands.h"
#include "commandsupport/commandchecks.h"

#include "baggage/baggage.h"
#include "content/course.h"
#include "content/projectinterface.h"
#include "prefs/preferencedeclarations.h"
#include "props/propertyinfo.h"
#include "props/propertytrustee.h"
#include "props/typedefinitions.h"
#include "props/widetypeinfo.h"
#include "tables/atable.h"
#include "util/commandline.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <cstdio>
#include <optional>

namespace {
// Prints a course's preferences as Name = "value" lines on standard output. RunOptionsCommand
// opens the baggages into a TCourse, takes the options trustee from its project and walks the
// declaration lines in order; PrintProperty then descends from each property found to its leaves,
// and ValueText words them. A message handler is swapped in meanwhile, so that a fault reported as
// a message stops the printing just as an exception does. The exit code is 0 for success, 1 for a
// failed opening or output, and 2 for bad usage.
void printError(const QString &text)
{
    std::fprintf(stderr, "korvata-designer: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// The declared name of a declaration line ("Name: Type = default; 'Scope'").
QString DeclaredName(const QString &line)
{
    // The first colon ends the name, so a colon later in the default or scope does no harm: "Size:
    // Integer = 5" gives "Size". A line without a colon gives an empty name, which the caller
    // skips.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : line.left(colon).trimmed();
}

// A value as the text that LoadValuesText converts back into the same value.
QString ValueText(const TPropertyInfo &info)
{
    const QVariant &value = info.Value;
    // A leaf without a value or type still gets its line, with nothing between the quotes.
    if (!value.isValid() || !info.PropType)
        return QString();
    const TWideTypeInfo *type = info.PropType;
    switch (type->Kind) {
    case tkEnumeration:
        return TTypeDefinitions::EnumName(type, value.toInt());
    case tkSet:
        return TTypeDefinitions::SetToText(type->BaseType, value.toUInt());
    case tkFloat:
        // Seventeen significant digits bring any double back exactly: 0.1 is printed as
        // 0.10000000000000001. A value held in another type keeps its own text.
        return value.typeId() == QMetaType::Double ? QString::number(value.toDouble(), 'g', 17)
                                                   : value.toString();
    default:
        return value.toString();
    }
}

// Prints Name = "value" lines of the leaves below info (array elements and record members
// get their paths).
void PrintProperty(TPropertyTrustee &trustee, TPropertyInfo &info, const QString &path, bool all)
{
    // Indexes in paths count from 0, and paths grow with the nesting: member Max of the first
    // record in array Limits is printed as Limits[0].Max.
    if (info.IsArray()) {
        for (size_t i = 0; i < info.Elements.size(); ++i)
            PrintProperty(trustee, *info.Elements[i], path + QStringLiteral("[%1]").arg(i), all);
        return;
    }
    if (info.IsRecord()) {
        for (const auto &member : info.Members)
            if (member)
                PrintProperty(trustee, *member, path + QLatin1Char('.') + member->Name, all);
        return;
    }
    // Only leaves are tested against their defaults, so an array with one changed element prints
    // that element alone.
    if (!all && trustee.IsDefault(&info))
        return;
    // Both texts go into one arg call: a "%2" inside the path is then not taken for a placeholder,
    // as it would be with chained calls.
    const QString line = QStringLiteral("%1 = \"%2\"\n").arg(path, ValueText(info));
    std::fputs(line.toUtf8().constData(), stdout);
}
} // namespace

int RunOptionsCommand(const QStringList &args)
{
    TCommandLine line(QStringLiteral("korvata-designer options [--all] COURSE.bag"),
                      QStringLiteral("Prints the preferences of a course in the notation of its "
                                     "options text: those that differ from their defaults, or "
                                     "all of them. A course may be a comma-separated list of "
                                     "baggages."));
    line.AddOption({QStringLiteral("all")},
                   QStringLiteral("Prints every preference, defaults included."));
    try {
        if (!line.Parse(args, 1, 1))
            return 0;
    } catch (const EUsage &e) {
        std::fprintf(stderr, "options: %s\n", e.what());
        return 2;
    }
    const bool all = line.IsSet(QStringLiteral("all"));
    const QString course = line.Positional().first();

    // Messages of the opening (option faults reported through the trustee's switches) count
    // as errors of the command.
    QStringList messages;
    // The handler holds a reference to messages, so it must be replaced again before this function
    // returns.
    const MessageService::Handler previous =
        MessageService::setHandler([&messages](const MessageRequest &request) {
            messages << request.text;
            return StdErrMessageHandler(request);
        });
    TCourse opened;
    int rc = 0;
    try {
        TBaggage &baggage = opened.Container();
        // Empty parts are dropped: "a.bag,,b.bag" initializes the baggage with /BAG=a.bag and then
        // /BAG=b.bag.
        for (const QString &element : course.split(QLatin1Char(','), Qt::SkipEmptyParts))
            baggage.Initialize(QStringLiteral("/BAG=") + element);
        TProjectInterface &project = opened.Project();
        project.Open(false);
        if (!project.Table().Active())
            throw Exception(QStringLiteral("%1 has no project table (_PRJ.ADB)").arg(course));
        project.Select(0, false);
        TPropertyTrustee *options = project.Options();
        // Faults in the options text can arrive as messages instead of exceptions, hence the
        // second test. It stands before the printing loop, so a refused course leaves no partial
        // list on standard output.
        if (!options || !messages.isEmpty())
            throw Exception(QStringLiteral("%1: the options text could not be read").arg(course));
        for (const QString &line : PreferenceDeclarationLines()) {
            const QString name = DeclaredName(line);
            // A declared name that the trustee does not know is skipped silently.
            if (TPropertyInfo *info = name.isEmpty() ? nullptr : options->FindProperty(name))
                PrintProperty(*options, *info, info->Name, all);
        }
        QString reason;
        // The results of the fputs calls are not looked at; a lost write shows here and turns the
        // exit code into 1.
        if (!FlushStandardOutput(&reason))
            throw Exception(QStringLiteral("cannot write to standard output: %1").arg(reason));
    } catch (const Exception &e) {
        printError(e.message());
        rc = 1;
    }
    // Reached after success and after a caught Exception alike. The project is closed after this,
    // so a message raised by closing goes to the earlier handler and no longer affects rc.
    MessageService::setHandler(previous);
    opened.Project().Close();
    return rc;
}

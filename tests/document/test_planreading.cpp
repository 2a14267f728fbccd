// SPDX-License-Identifier: MIT
// Plan documents are built node by node while they are read: the outcome must be what reading
// the whole document first and building after gave.
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "util/errors.h"
#include "util/stream.h"

#include <gtest/gtest.h>

using namespace apptest;

TEST(PlanReading, AReadErrorAddsNoNodesAndWinsOverAnUnknownTagBeforeIt)
{
    struct Case
    {
        QStringList lines;
        QString message;
        qsizetype nodesLeft;
    };
    const Case cases[] = {
        // Read error at the end: the nodes built before it are taken back.
        {{QStringLiteral("<course>"), QStringLiteral("<folder/>"), QStringLiteral("oops")},
         QStringLiteral("\"<\" expected (oops)!"),
         0},
        // The reading's error comes first, as if the whole document had been read first.
        {{QStringLiteral("<course>"), QStringLiteral("<lesson/>"), QStringLiteral("oops")},
         QStringLiteral("\"<\" expected (oops)!"),
         0},
        // A readable document with an unknown tag keeps the nodes built up to it.
        {{QStringLiteral("<course>"), QStringLiteral("<folder/>"), QStringLiteral("<lesson/>"),
          QStringLiteral("<folder/>"), QStringLiteral("</course>")},
         QStringLiteral("Unexpected Tag!"),
         3},
        // No element at all: the empty root is no known tag.
        {{}, QStringLiteral("Unexpected Tag!"), 1},
    };
    for (const Case &c : cases) {
        TDesignerDocument doc;
        TMemoryStream stream(PlanXml(QString(), c.lines));
        QString message;
        try {
            doc.Builder().ParsePlanDocument(stream, QStringLiteral("plan.xml"));
        } catch (const Exception &e) {
            message = e.message();
        }
        EXPECT_EQ(message, c.message) << c.lines.join(u' ').toStdString();
        EXPECT_EQ(doc.Tree().NodeCount(), c.nodesLeft) << c.lines.join(u' ').toStdString();
    }
}

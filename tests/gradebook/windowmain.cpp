// SPDX-License-Identifier: MIT
#include "gui/designerapplication.h"

#include "support/testprocessfolders.h"

#include <ctime>
#include <gtest/gtest.h>

// The window tests need an application object. Dates are shown in UTC, as the programs the
// tests compare with are run.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    tzset();
    PrepareTestProcessFolders();
    ::testing::InitGoogleTest(&argc, argv);
    TDesignerApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

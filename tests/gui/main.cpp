// SPDX-License-Identifier: MIT
#include "gui/designerapplication.h"

#include "support/testprocessfolders.h"

#include <gtest/gtest.h>

// The window tests need an application object; the child-process tests re-enter here.
int RunTestChild(int argc, char **argv);

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "--child")
        return RunTestChild(argc, argv);
    // Test discovery runs without the test environment: no display is needed anywhere.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareTestProcessFolders();
    ::testing::InitGoogleTest(&argc, argv);
    TDesignerApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

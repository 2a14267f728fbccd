// SPDX-License-Identifier: MIT
#include "support/testprocessfolders.h"
#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

// The widget tests need an application object; texts of numbers and dates use the C locale.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareTestProcessFolders();
    ::testing::InitGoogleTest(&argc, argv);
    QLocale::setDefault(QLocale::c());
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Korvata Designer"));
    return RUN_ALL_TESTS();
}

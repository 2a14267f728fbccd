// SPDX-License-Identifier: MIT
#pragma once

#include <QGuiApplication>
#include <gtest/gtest.h>
#include <memory>

// Font metrics and pixmaps need a GUI application; under gtest_main it is made by a global
// environment. Include this header once in a test executable.
class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "tests";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QGuiApplication> m_app;
};

inline const auto *const kGuiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

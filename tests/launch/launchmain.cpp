// SPDX-License-Identifier: MIT
// The application object of the launch tests (the window tests bring their own).
#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Widgets, local sockets and queued calls need an application object.
class ApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "tests_launch";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
} // namespace

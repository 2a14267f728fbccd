// SPDX-License-Identifier: MIT
// A command line forwarded by a later start, in the window: opened through the dispatch, and held
// back while a modal dialog is open.
#include "support/planfixtures.h"

#include "gui/korvatadesignerform.h"
#include "gui/otherinstancehook.h"
#include "instance/instanceblock.h"
#include "instance/singleinstance.h"
#include "util/messageservice.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
// The hook wired to the window as the program's start does.
std::unique_ptr<TOtherInstanceHook> HookOf(TSingleInstance &instance, TKorvataDesignerForm &form)
{
    return std::make_unique<TOtherInstanceHook>(
        instance, form, form.Document(), [&form] { return form.FormCloseQuery(); },
        [&form](const QStringList &commandLine) { form.OpenCommandFiles(commandLine); });
}
} // namespace

TEST(OtherInstanceHook, ForwardedArchiveOpensOnceTheModalDialogHasClosed)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("c.zip"));
    WriteZip(zip, {{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80})}});
    TKorvataDesignerForm form;
    form.SetCommandLineArguments({});
    TSingleInstance instance; // not listening: the test hands the block over itself
    const auto hook = HookOf(instance, form);
    form.show();
    form.showMinimized();

    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("Wait"),
                    QMessageBox::Ok, &form);
    QString openedWhileModal = QStringLiteral("unset");
    QTimer::singleShot(0, &box, [&] {
        Q_EMIT instance.otherInstance(InstanceBlock::Make(
            1, InstanceBlock::CommandLineText({QStringLiteral("/bin/korvata-designer"), zip})));
        // Long enough for several retries of the held-back files.
        QTest::qWait(800);
        openedWhileModal = form.Document().ArchiveFile();
        box.accept();
    });
    box.exec();

    EXPECT_EQ(openedWhileModal, QString());
    EXPECT_FALSE(form.isMinimized());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Document().ArchiveFile() == zip; }, 30000));
    EXPECT_EQ(form.Document().Plans().size(), 1u);
}

TEST(OtherInstanceHook, UnsavedChangesAreAskedForAndCancelKeepsThem)
{
    QTemporaryDir dir;
    const QString mine = dir.filePath(QStringLiteral("mine.zip"));
    const QString other = dir.filePath(QStringLiteral("other.zip"));
    for (const QString &zip : {mine, other})
        WriteZip(zip, {{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80})}});
    TKorvataDesignerForm form;
    form.SetCommandLineArguments({});
    TSingleInstance instance;
    const auto hook = HookOf(instance, form);
    form.OpenCommandFiles({mine});
    form.SetModified(true);

    MessageRecorder messages(mbCancel);
    Q_EMIT instance.otherInstance(InstanceBlock::Make(
        1, InstanceBlock::CommandLineText({QStringLiteral("/bin/korvata-designer"), other})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.messages.isEmpty(); }, 30000));
    QTest::qWait(100);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Save changes?")});
    EXPECT_EQ(form.Document().ArchiveFile(), mine);
    EXPECT_TRUE(form.Document().Modified());
}

TEST(OtherInstanceHook, StartsWaitingBehindADialogAreBoundedAndTheLatestOpens)
{
    QTemporaryDir dir;
    TKorvataDesignerForm form;
    form.SetCommandLineArguments({});
    TSingleInstance instance;
    const auto hook = HookOf(instance, form);
    form.show();
    QStringList archives;
    for (int i = 0; i < 40; ++i) {
        archives << dir.filePath(QStringLiteral("c%1.zip").arg(i));
        WriteZip(archives.last(),
                 {{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80})}});
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("Wait"),
                    QMessageBox::Ok, &form);
    qsizetype waiting = -1;
    QTimer::singleShot(0, &box, [&] {
        for (const QString &zip : std::as_const(archives))
            Q_EMIT instance.otherInstance(InstanceBlock::Make(
                1, InstanceBlock::CommandLineText({QStringLiteral("/bin/korvata-designer"), zip})));
        waiting = hook->WaitingCount();
        box.accept();
    });
    box.exec();

    EXPECT_GT(waiting, 0);
    EXPECT_LE(waiting, 8);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return hook->WaitingCount() == 0 && form.Document().ArchiveFile() == archives.last();
        },
        30000));
}

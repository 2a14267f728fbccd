// SPDX-License-Identifier: MIT
#include "gui/eventboundary.h"

#include "util/errors.h"

#include <QApplication>
#include <QMessageBox>

// Runs an operation and turns what it throws into a message box. EAbort is swallowed before the
// broader handlers are tried; an exception of any other unrelated type still reaches the caller.
void Guarded(QWidget *parent, const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        ShowException(parent, e.message());
    } catch (const std::exception &e) {
        ShowException(parent, QString::fromLocal8Bit(e.what()));
    }
}

void ShowException(QWidget *parent, const QString &message)
{
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), message);
}

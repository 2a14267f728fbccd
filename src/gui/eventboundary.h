// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

class QString;
class QWidget;

// The boundary between the window's events and the operations they run: an error of an
// operation is shown in the standard error dialog and the window stays open.

// Runs fn; an exception is shown in the standard error dialog over parent, an abort silently.
void Guarded(QWidget *parent, const std::function<void()> &fn);
// Shows the standard error dialog with the message.
void ShowException(QWidget *parent, const QString &message);

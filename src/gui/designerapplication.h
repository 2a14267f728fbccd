// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>

// The application object of the designer. Its event dispatch is the last event boundary: an
// exception that escapes the handling of an event is shown in the standard error dialog and the
// program goes on.
class TDesignerApplication : public QApplication
{
    Q_OBJECT
public:
    TDesignerApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Connects the message service to message boxes: the icon chooses the box, the buttons and their
// labels are those of the request, the pressed button is answered.
void InstallMessageBoxHandler();

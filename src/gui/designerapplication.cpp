// SPDX-License-Identifier: MIT
#include "gui/designerapplication.h"

#include "gui/eventboundary.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

// Keeps exceptions away from Qt's event loop and answers message requests with modal boxes.
// notify() wraps each event delivery, so an exception from a handler ends that delivery and goes
// to ShowException. showBox turns a MessageRequest into a QMessageBox and the pressed button back
// into a MsgButton, with kButtonMap serving both directions. The message service calls showBox
// only after InstallMessageBoxHandler has registered it.
TDesignerApplication::TDesignerApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TDesignerApplication::notify(QObject *receiver, QEvent *event)
{
    // EAbort ends the handling silently; the other two handlers differ only in how they get the
    // text.
    try {
        return QApplication::notify(receiver, event);
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        ShowException(activeWindow(), e.message());
    } catch (const std::exception &e) {
        ShowException(activeWindow(), QString::fromLocal8Bit(e.what()));
    }
    // Reached only after a caught exception: the event then counts as handled.
    return true;
}

namespace {
QMessageBox::Icon boxIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonMap
{
    MsgButton button;
    QMessageBox::StandardButton standard;
};
const ButtonMap kButtonMap[] = {
    {mbOK, QMessageBox::Ok},         {mbCancel, QMessageBox::Cancel}, {mbYes, QMessageBox::Yes},
    {mbNo, QMessageBox::No},         {mbRetry, QMessageBox::Retry},   {mbAbort, QMessageBox::Abort},
    {mbIgnore, QMessageBox::Ignore},
};

MsgButton showBox(const MessageRequest &request)
{
    QMessageBox box(boxIcon(request.icon), request.caption, request.text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    // Buttons are added in table order, whatever the order in the request.
    for (const ButtonMap &m : kButtonMap) {
        if (!(request.buttons & m.button))
            continue;
        QAbstractButton *button = box.addButton(m.standard);
        for (const auto &label : request.buttonLabels)
            if (label.first == m.button)
                button->setText(label.second);
    }
    // A request without buttons still gets an OK button; pressing it answers mbOK through the
    // table, not mbNone.
    if (request.buttons == mbNone)
        box.addButton(QMessageBox::Ok);
    box.exec();
    const auto pressed = box.standardButton(box.clickedButton());
    for (const ButtonMap &m : kButtonMap)
        if (m.standard == pressed)
            return m.button;
    // Closed without a button: the Cancel (or No, or OK) answer.
    for (MsgButton b : {mbCancel, mbNo, mbOK})
        if (request.buttons & b)
            return b;
    return mbNone;
}
} // namespace

void InstallMessageBoxHandler()
{
    MessageService::setHandler(showBox);
}

// SPDX-License-Identifier: MIT
#pragma once

#include "content/contentlog.h"
#include "util/messageservice.h"

// While a headless command runs: the messages that the window shows in boxes go to standard
// error with their texts (answered with the first of OK, Yes, No, Cancel offered), and the
// diagnostic message log of the course's contents is dropped.
class THeadlessMessages
{
public:
    THeadlessMessages();
    ~THeadlessMessages();
    THeadlessMessages(const THeadlessMessages &) = delete;
    THeadlessMessages &operator=(const THeadlessMessages &) = delete;

    // The answer given to a message offering buttons: the first of OK, Yes, No, Cancel.
    static MsgButton Answer(unsigned buttons);

private:
    MessageService::Handler m_previous;
    ContentLogHandler m_previousLog;
};

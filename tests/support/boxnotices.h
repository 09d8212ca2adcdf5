// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/notices.h"

#include <QList>

// Notices answered as the program answers them by default: each one a box
// of the given dialogs, acknowledged when it closes.
struct BoxNotices
{
    explicit BoxNotices(MessageReporter &boxes) : presenter(boxes) {}
    BoxNotices(const BoxNotices &) = delete;
    BoxNotices &operator=(const BoxNotices &) = delete;
    operator Notices &() { return notices; }

    BoxPresenter presenter;
    Notices notices{&presenter};
};

// A presenter that only records. It acknowledges at once, or, when told to
// hold, keeps the acknowledgements for the test to give.
class RecordingPresenter : public NoticePresenter
{
public:
    void present(const Notice &notice, Acknowledge acknowledge) override
    {
        presented.append(notice);
        if (hold)
            held.append(std::move(acknowledge));
        else
            acknowledge();
    }
    // Acknowledges the oldest notice still held.
    void acknowledgeOne()
    {
        if (!held.isEmpty())
            held.takeFirst()();
    }
    QStringList texts() const
    {
        QStringList out;
        for (const Notice &n : presented)
            out << n.text;
        return out;
    }

    bool hold = false;
    QList<Notice> presented;
    QList<Acknowledge> held;
};

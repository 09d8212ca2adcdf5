// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

// "Notifications" in the status bar: all delivered, how many wait, or what
// holds them back; the last result and the counts in its tooltip.
class NotifyIndicator : public QLabel
{
    Q_OBJECT
public:
    explicit NotifyIndicator(QWidget *parent = nullptr);

    void showStatus(int waiting, qint64 sent, qint64 dropped, const QString &last,
                    const QString &problem);
};

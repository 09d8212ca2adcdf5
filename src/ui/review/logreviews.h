// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class OperatorDialogs;
class ReviewWindow;

// The review windows of the program: any number open at once beside the main
// window, each reading its own file. Whatever is still open when this goes
// (the program ends) goes with it, its reading stopped.
class LogReviews : public QObject
{
    Q_OBJECT
public:
    explicit LogReviews(OperatorDialogs &dialogs, QObject *parent = nullptr);
    ~LogReviews() override;

    // "File" -> "Open Log...": asks for a file and opens it.
    void askAndOpen();
    // Starts reading the file into a window of its own; the window shows
    // itself, or tells why it cannot and goes.
    ReviewWindow *open(const QString &fileName);

    // Windows that are reading or open.
    QList<ReviewWindow *> windows() const;

private:
    OperatorDialogs &m_dialogs;
    QList<QPointer<ReviewWindow>> m_windows;
};

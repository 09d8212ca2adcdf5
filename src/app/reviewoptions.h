// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

class OperatorDialogs;
class QCommandLineParser;
class LogReviews;

// "--review FILE", which may be given more than once: each file opens in a
// review window of its own beside the main window, or alone.
void addReviewOptions(QCommandLineParser &parser);
// The files given, in order; the parser has processed the arguments.
QStringList reviewFiles(const QCommandLineParser &parser);
// Opens a review window for each file, in order, beside the main window.
void openLogReviews(const QStringList &files, LogReviews &windows);

// "qev --review FILE..." on its own, as a file manager starts it: the review
// windows and nothing else, no main window and no port. A file that cannot
// be read is told in its one box and opens no window. lastClosed() comes
// once every window has gone, or at once when none could open.
class ReviewAlone : public QObject
{
    Q_OBJECT
public:
    // dialogs: the boxes the windows tell their errors in.
    explicit ReviewAlone(OperatorDialogs &dialogs, QObject *parent = nullptr);
    ~ReviewAlone() override;

    void open(const QStringList &files);
    LogReviews &windows() { return *m_windows; }

signals:
    void lastClosed();

private:
    void checkLeft();

    LogReviews *m_windows;
    bool m_told = false;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "logreviews.h"

#include "core/apptexts.h"
#include "core/operatordialogs.h"
#include "reviewwindow.h"

// Opens log files in review windows and keeps track of them through guarded pointers, since a
// window may delete itself at any time. Entries of windows that are gone stay in the list as null
// until the next open() sweeps them out, so windows() skips them.
LogReviews::LogReviews(OperatorDialogs &dialogs, QObject *parent)
    : QObject(parent), m_dialogs(dialogs)
{
}

LogReviews::~LogReviews()
{
    // The windows have no parent to delete them; for one already gone this deletes null, which
    // does nothing.
    for (const QPointer<ReviewWindow> &w : std::as_const(m_windows))
        delete w.data();
}

void LogReviews::askAndOpen()
{
    const QString name =
        m_dialogs.openFileName({AppTexts::OpenLogTitle, AppTexts::LogFileFilter, QString(), false});
    if (!name.isEmpty())
        open(name);
}

ReviewWindow *LogReviews::open(const QString &fileName)
{
    m_windows.removeAll(nullptr);
    // A window of its own, not over the main window: both stay in use.
    auto *window = new ReviewWindow(fileName, m_dialogs);
    m_windows.append(window);
    window->startReading();
    return window;
}

QList<ReviewWindow *> LogReviews::windows() const
{
    QList<ReviewWindow *> out;
    for (const QPointer<ReviewWindow> &w : m_windows) {
        if (w)
            out.append(w.data());
    }
    return out;
}

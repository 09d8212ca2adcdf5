// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "publish/publisher.h"

#include <QTemporaryDir>
#include <QTest>

// A temporary folder for a publisher's queue that goes only once no
// publisher's worker holds the queue: a publisher finishes on its own thread
// after it has gone, and would write its cursor into a folder already
// removed, or make it anew.
class QueueFolder
{
public:
    QueueFolder() = default;
    ~QueueFolder()
    {
        // Bounded: the program's end gives a finishing publisher no longer.
        if (!QTest::qWaitFor([this] { return !Publisher::holdsFolder(queuePath()); },
                             static_cast<int>(Publisher::FlushTime.count()) + 5000))
            qWarning("A publisher still holds %s", qPrintable(queuePath()));
    }
    QueueFolder(const QueueFolder &) = delete;
    QueueFolder &operator=(const QueueFolder &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // The queue itself, as the tests name it.
    QString queuePath() const { return m_dir.filePath(QStringLiteral("queue")); }

private:
    QTemporaryDir m_dir;
};

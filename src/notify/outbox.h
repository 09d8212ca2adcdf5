// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/durableappend.h"
#include "outmessage.h"

#include <QList>
#include <QString>

// The messages not yet delivered, on disk: each one appended and synced
// before anyone tries to send it, and a line saying it is done once it was
// sent, refused or dropped. Read back at the start (after a restart, a power
// cut or kill -9) in the order given; a torn last line is cut off. Once
// nothing waits, the file starts empty again. An attachment is copied in
// beside it, so the report can go while its original is moved or removed.
// One thread uses it.
class Outbox
{
public:
    explicit Outbox(const QString &folder);

    // Reads what waits; false with the reason when the folder or file cannot
    // be used.
    bool open(QString *reason);
    QString folder() const { return m_folder; }
    QString fileName() const;
    // What was waiting at open(), in order.
    const QList<OutMessage> &waiting() const { return m_waiting; }

    // Numbers the message, copies its attachment in and stores it; false
    // with the reason when it did not reach the disk.
    bool add(OutMessage &message, QString *reason);
    bool done(const OutMessage &message, QString *reason);
    qint64 bytes() const;

    static QByteArray encode(const OutMessage &m);
    static std::optional<OutMessage> decode(const QByteArray &line);

private:
    bool create(QString *reason);

    QString m_folder;
    DurableAppend m_file;
    QList<OutMessage> m_waiting;
    qint64 m_nextId = 1;
    qint64 m_open = 0; // stored and not done
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarmengine.h"
#include "core/clock.h"
#include "core/clockstep.h"
#include "core/durableappend.h"
#include "core/loginname.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

// Every alarm transition, one CSV row each, in a file per month (by the
// transition's UTC time): <folder>/YYYY-MM.csv, UTF-8, a header line first,
// texts quoted as the log quotes them, numbers with a period. Each row goes
// through the durable append: a row is on the disk whole or not at all.
//
// A row that cannot be written is kept and written before the next one, so
// the rows stay in order; a row torn by a writer killed inside it is cut off
// when the file is next opened. The row that follows a step of the wall
// clock says so in its note ("clock stepped -3600 s"): its time may come
// before the row above it. The failure is told once (failed), until a write
// gets through again (recovered). Lives on a thread of its own in the
// program; the tests call it directly.
class AlarmJournal : public QObject
{
    Q_OBJECT
public:
    // $XDG_DATA_HOME/qev/alarms (~/.local/share/qev/alarms).
    static QString defaultFolder();
    // The header line and a row, each with its CR LF.
    static QByteArray header();
    static QByteArray row(const AlarmTransition &transition);
    // The column titles, in the header's order.
    static QStringList columns();
    // Rows kept in memory while the disk refuses them; beyond, the oldest go.
    static constexpr int MaxPending = 10'000;

    explicit AlarmJournal(const QString &folder, QObject *parent = nullptr);

    QString folder() const { return m_folder; }
    QString fileFor(const QDateTime &at) const { return fileIn(m_folder, at); }
    // The file of a folder's journal a transition at that time goes to.
    static QString fileIn(const QString &folder, const QDateTime &at);
    // Seams for a failing or slow disk.
    void setSync(DurableAppend::Sync sync);
    void setWrite(DurableAppend::Write write);
    // The clock whose steps are told; the system's unless set. Not owned.
    void setClock(const Clock *clock);

    // Appends the transition's row (and any kept before it). False when it
    // could not be written now.
    bool append(const AlarmTransition &transition);
    int pending() const { return int(m_pending.size()); }
    bool failing() const { return m_failing; }

signals:
    void failed(const QString &reason);
    void recovered();

private:
    bool writePending(QString *reason);
    bool cutTornTail(QString *reason);

    QString m_folder;
    const Clock *m_clock;
    ClockStepWatch m_stepWatch;
    DurableAppend m_file;
    DurableAppend::Sync m_sync;
    DurableAppend::Write m_write;
    struct Row
    {
        QString file;
        QByteArray bytes;
    };
    QList<Row> m_pending;
    bool m_failing = false;
};

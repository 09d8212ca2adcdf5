// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmjournal.h"

#include "core/utctime.h"
#include "measure/csvitems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {

const SystemClock TheSystemClock;

} // namespace

QString AlarmJournal::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/qev/alarms");
}

QStringList AlarmJournal::columns()
{
    return {QStringLiteral("time"),  QStringLiteral("tag"),      QStringLiteral("event"),
            QStringLiteral("from"),  QStringLiteral("to"),       QStringLiteral("value"),
            QStringLiteral("limit"), QStringLiteral("priority"), QStringLiteral("who"),
            QStringLiteral("note"),  QStringLiteral("old"),      QStringLiteral("new")};
}

QByteArray AlarmJournal::header()
{
    QStringList items;
    for (const QString &c : columns())
        items << CsvItems::textItem(c);
    return CsvItems::line(items).toUtf8();
}

QByteArray AlarmJournal::row(const AlarmTransition &t)
{
    const auto number = [](const std::optional<double> &v) {
        return v ? CsvItems::numberItem(*v) : QString();
    };
    // One row is one line, for whoever reads the file a line at a time.
    const auto text = [](QString s) {
        s.replace(u'\r', u' ').replace(u'\n', u' ');
        return CsvItems::textItem(s);
    };
    // Milliseconds, so that two transitions of one cycle keep their order
    // for a reader that sorts.
    const QString time = utcText(t.at);
    const QStringList items{CsvItems::textItem(time),
                            CsvItems::textItem(t.tag),
                            CsvItems::textItem(AlarmNames::eventName(t.event)),
                            CsvItems::textItem(AlarmNames::stateName(t.from)),
                            CsvItems::textItem(AlarmNames::stateName(t.to)),
                            number(t.value),
                            number(t.limit),
                            CsvItems::textItem(AlarmNames::priorityName(t.priority)),
                            text(t.who),
                            text(t.note),
                            text(t.oldDefinition),
                            text(t.newDefinition)};
    return CsvItems::line(items).toUtf8();
}

AlarmJournal::AlarmJournal(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(folder), m_clock(&TheSystemClock),
      m_sync(&DurableAppend::syncToDisk), m_write(&DurableAppend::writeToFile)
{
    m_stepWatch.look(*m_clock);
}

void AlarmJournal::setClock(const Clock *clock)
{
    m_clock = clock ? clock : &TheSystemClock;
    m_stepWatch = ClockStepWatch();
    m_stepWatch.look(*m_clock);
}

QString AlarmJournal::fileIn(const QString &folder, const QDateTime &at)
{
    return folder + u'/' + at.toUTC().toString(QStringLiteral("yyyy-MM")) + QStringLiteral(".csv");
}

void AlarmJournal::setSync(DurableAppend::Sync sync)
{
    m_sync = std::move(sync);
    m_file.setSync(m_sync);
}

void AlarmJournal::setWrite(DurableAppend::Write write)
{
    m_write = std::move(write);
    m_file.setWrite(m_write);
}

bool AlarmJournal::append(const AlarmTransition &transition)
{
    // Looked at on every row: transitions are far apart, and the step is
    // told on the first row whose time it may have put out of order.
    AlarmTransition t = transition;
    if (const auto step = m_stepWatch.look(*m_clock)) {
        const QString said = ClockStepWatch::text(*step);
        t.note = t.note.isEmpty() ? said : said + QStringLiteral("; ") + t.note;
    }
    m_pending.append({fileFor(t.at), row(t)});
    if (m_pending.size() > MaxPending)
        m_pending.removeFirst();
    QString reason;
    if (writePending(&reason)) {
        if (m_failing) {
            m_failing = false;
            emit recovered();
        }
        return true;
    }
    if (!m_failing) {
        m_failing = true;
        emit failed(reason);
    }
    return false;
}

bool AlarmJournal::cutTornTail(QString *reason)
{
    // A writer killed inside a write leaves part of a row after the last
    // line end (the system may stop a write between pages); the row was
    // never told written, so it goes.
    QFile f(m_file.fileName());
    if (!f.open(QIODevice::ReadOnly)) {
        *reason = f.errorString();
        return false;
    }
    const qint64 size = f.size();
    qint64 end = size;
    constexpr qint64 Block = 64 * 1024;
    while (end > 0) {
        const qint64 from = std::max<qint64>(0, end - Block);
        f.seek(from);
        const QByteArray block = f.read(end - from);
        const qsizetype nl = block.lastIndexOf('\n');
        if (nl >= 0) {
            end = from + nl + 1;
            break;
        }
        end = from;
    }
    if (end == size)
        return true;
    return m_file.truncate(end, reason);
}

bool AlarmJournal::writePending(QString *reason)
{
    while (!m_pending.isEmpty()) {
        const Row &r = m_pending.first();
        if (!m_file.isOpen() || m_file.fileName() != r.file) {
            m_file.close();
            if (!QDir().mkpath(m_folder)) {
                *reason = tr("The folder %1 could not be made.").arg(m_folder);
                return false;
            }
            const bool isNew = !QFileInfo::exists(r.file);
            if (!m_file.open(r.file, DurableAppend::Mode::Append, reason))
                return false;
            if (isNew && !DurableAppend::syncFolder(m_folder, reason)) {
                m_file.close();
                return false;
            }
            if (!isNew && !cutTornTail(reason)) {
                m_file.close();
                return false;
            }
        }
        // A file that holds nothing yet starts with its header, in the same
        // record as its first row: never a header alone after a crash.
        QByteArray bytes = r.bytes;
        if (QFileInfo(m_file.fileName()).size() == 0)
            bytes.prepend(header());
        if (!m_file.append(bytes, reason)) {
            // Opened afresh next time: the disk may have come back.
            m_file.close();
            return false;
        }
        m_pending.removeFirst();
    }
    return true;
}

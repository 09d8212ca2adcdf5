// SPDX-License-Identifier: GPL-3.0-or-later
#include "outbox.h"

#include "core/utctime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <unistd.h>

namespace {
const QString FileName = QStringLiteral("outbox.jsonl");
const QString Attachments = QStringLiteral("attachments");
} // namespace

Outbox::Outbox(const QString &folder) : m_folder(QDir(folder).absolutePath()) {}

QString Outbox::fileName() const
{
    return QDir(m_folder).filePath(FileName);
}

QByteArray Outbox::encode(const OutMessage &m)
{
    QJsonObject o{
        {QStringLiteral("id"), m.id},
        {QStringLiteral("created"), utcText(m.created)},
        {QStringLiteral("recipient"), m.recipient},
        {QStringLiteral("channel"),
         m.channel == NotifyChannel::Email ? QStringLiteral("email") : QStringLiteral("push")},
        {QStringLiteral("address"), m.address},
        {QStringLiteral("subject"), m.subject},
        {QStringLiteral("body"), m.body},
        {QStringLiteral("priority"), NotifyTexts::priorityName(m.priority)},
        {QStringLiteral("tags"), QJsonArray::fromStringList(m.tags)},
    };
    if (!m.attachment.isEmpty()) {
        o.insert(QStringLiteral("attachment"), m.attachment);
        o.insert(QStringLiteral("attachment name"), m.attachmentName);
    }
    if (m.test)
        o.insert(QStringLiteral("test"), true);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<OutMessage> Outbox::decode(const QByteArray &line)
{
    QJsonParseError error{};
    const QJsonDocument d = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !d.isObject())
        return std::nullopt;
    const QJsonObject o = d.object();
    OutMessage m;
    m.id = o.value(QStringLiteral("id")).toInteger();
    m.created = fromUtcText(o.value(QStringLiteral("created")).toString());
    m.recipient = o.value(QStringLiteral("recipient")).toString();
    m.channel = o.value(QStringLiteral("channel")).toString() == u"push" ? NotifyChannel::Push
                                                                         : NotifyChannel::Email;
    m.address = o.value(QStringLiteral("address")).toString();
    m.subject = o.value(QStringLiteral("subject")).toString();
    m.body = o.value(QStringLiteral("body")).toString();
    m.priority = NotifyTexts::priorityFromName(o.value(QStringLiteral("priority")).toString())
                     .value_or(NotifyPriority::High);
    for (const QJsonValue &t : o.value(QStringLiteral("tags")).toArray())
        m.tags << t.toString();
    m.attachment = o.value(QStringLiteral("attachment")).toString();
    m.attachmentName = o.value(QStringLiteral("attachment name")).toString();
    m.test = o.value(QStringLiteral("test")).toBool();
    return m;
}

bool Outbox::open(QString *reason)
{
    // Nothing is made on disk before there is something to keep.
    if (!QFileInfo::exists(fileName()))
        return true;
    QFile in(fileName());
    qint64 goodEnd = 0;
    QList<OutMessage> added;
    QSet<qint64> finished;
    if (in.open(QIODevice::ReadOnly)) {
        while (!in.atEnd()) {
            const QByteArray line = in.readLine();
            if (!line.endsWith('\n'))
                break; // torn by a kill or a power cut while it was written
            const QJsonDocument d = QJsonDocument::fromJson(line);
            const QJsonObject o = d.object();
            if (o.contains(QStringLiteral("done"))) {
                finished.insert(o.value(QStringLiteral("done")).toInteger());
            } else if (const std::optional<OutMessage> m = decode(line); m && m->id > 0) {
                added << *m;
            } else {
                break;
            }
            goodEnd = in.pos();
            m_nextId = std::max(m_nextId, added.isEmpty() ? m_nextId : added.last().id + 1);
        }
        in.close();
    }
    if (!m_file.open(fileName(), DurableAppend::Mode::Append, reason))
        return false;
    if (QFileInfo(fileName()).size() != goodEnd && !m_file.truncate(goodEnd, reason))
        return false;
    m_waiting.clear();
    for (const OutMessage &m : std::as_const(added))
        if (!finished.contains(m.id))
            m_waiting << m;
    m_open = m_waiting.size();
    if (m_open == 0 && goodEnd > 0 && !m_file.truncate(0, reason))
        return false;
    return true;
}

bool Outbox::create(QString *reason)
{
    if (m_file.isOpen())
        return true;
    if (!QDir().mkpath(QDir(m_folder).filePath(Attachments))) {
        *reason = QStringLiteral("Cannot make the folder %1.").arg(m_folder);
        return false;
    }
    return m_file.open(fileName(), DurableAppend::Mode::Append, reason);
}

bool Outbox::add(OutMessage &m, QString *reason)
{
    if (!create(reason))
        return false;
    m.id = m_nextId;
    if (!m.attachment.isEmpty()) {
        const QString name =
            m.attachmentName.isEmpty() ? QFileInfo(m.attachment).fileName() : m.attachmentName;
        const QString own =
            QDir(m_folder).filePath(Attachments + QStringLiteral("/%1-%2").arg(m.id).arg(name));
        QFile::remove(own);
        // Each message its own name for the file: a link where the disk
        // allows, else a copy, synced before the message counts as stored.
        const bool linked = ::link(QFile::encodeName(m.attachment).constData(),
                                   QFile::encodeName(own).constData()) == 0;
        if (!linked && !QFile::copy(m.attachment, own)) {
            *reason = QStringLiteral("Cannot copy %1 into the outbox.").arg(m.attachment);
            return false;
        }
        QFile f(own);
        if (f.open(QIODevice::ReadOnly) && !DurableAppend::syncToDisk(f.handle(), reason))
            return false;
        if (!DurableAppend::syncFolder(QFileInfo(own).absolutePath(), reason))
            return false;
        m.attachment = own;
        m.attachmentName = name;
    }
    if (!m_file.append(encode(m), reason))
        return false;
    ++m_nextId;
    ++m_open;
    return true;
}

bool Outbox::done(const OutMessage &m, QString *reason)
{
    const QByteArray line =
        QJsonDocument(QJsonObject{{QStringLiteral("done"), m.id}}).toJson(QJsonDocument::Compact) +
        '\n';
    if (!m_file.append(line, reason))
        return false;
    if (!m.attachment.isEmpty() && m.attachment.startsWith(QDir(m_folder).absolutePath()))
        QFile::remove(m.attachment);
    if (--m_open <= 0) {
        m_open = 0;
        return m_file.truncate(0, reason);
    }
    return true;
}

qint64 Outbox::bytes() const
{
    return QFileInfo(fileName()).size();
}

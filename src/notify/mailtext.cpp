// SPDX-License-Identifier: GPL-3.0-or-later
#include "mailtext.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace MailText {

namespace {

// Builds the complete mail, headers and body, from one OutMessage. compose() writes the header
// lines first, passing free text such as the station, the subject and the attachment's name
// through headerText(). It then appends a base64 text part, alone or together with the attachment
// in a multipart body. Both parts go through base64Lines(), whose lines of up to 76 characters
// each end in CRLF, so a boundary can follow directly.
QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray b = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

// A header value stays one line whatever it was given.
QString oneLine(QString s)
{
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    return s;
}

} // namespace

QByteArray headerText(const QString &text)
{
    const QString t = oneLine(text);
    bool plain = true;
    for (QChar c : t)
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (plain)
        return t.toLatin1();
    // Encoded words of at most 75 characters, split between whole characters.
    QByteArray out;
    QString chunk;
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toUtf8().toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < t.size(); ++i) {
        chunk += t.at(i);
        if (t.at(i).isHighSurrogate() && i + 1 < t.size())
            chunk += t.at(++i);
        // Measured in UTF-8 bytes, as that is what base64 encodes. At most 39 bytes are held
        // before a character of up to 4 joins them, so 43 bytes become 60 base64 characters, 72
        // with the 12 around them, which stays within 75.
        if (chunk.toUtf8().size() >= 40)
            flush();
    }
    flush();
    return out;
}

QByteArray compose(const OutMessage &m, const QString &from, const QString &station)
{
    QByteArray h;
    const QString domain = from.section(u'@', 1);
    h += "From: " + headerText(station) + " <" + oneLine(from).toLatin1() + ">\r\n";
    h += "To: <" + oneLine(m.address).toLatin1() + ">\r\n";
    h += "Subject: " + headerText(m.subject) + "\r\n";
    // The C locale keeps day and month names English on every system, and toUTC() makes the fixed
    // +0000 true.
    h += "Date: " +
         QLocale::c()
             .toString(m.created.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss +0000"))
             .toLatin1() +
         "\r\n";
    // Made from the message alone, so composing the same message again gives the same ID.
    h += "Message-ID: <qev." + QByteArray::number(m.created.toMSecsSinceEpoch()) + "." +
         QByteArray::number(m.id) + "@" + oneLine(domain).toLatin1() + ">\r\n";
    if (m.priority == NotifyPriority::High)
        h += "X-Priority: 1\r\nImportance: high\r\n";
    h += "Auto-Submitted: auto-generated\r\nMIME-Version: 1.0\r\n";
    QByteArray text = m.body.toUtf8();
    // Existing CRLFs are reduced first; otherwise "a\r\nb" would come out as "a\r\r\nb".
    text.replace("\r\n", "\n");
    text.replace("\n", "\r\n");
    const QByteArray textPart = "Content-Type: text/plain; charset=UTF-8\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\n" +
                                base64Lines(text);
    if (m.attachment.isEmpty())
        return h + textPart;
    QFile f(m.attachment);
    const QByteArray data = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    const QString name =
        m.attachmentName.isEmpty() ? QFileInfo(m.attachment).fileName() : m.attachmentName;
    const QByteArray type = name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)
                                ? "application/pdf"
                                : "application/octet-stream";
    // The hyphens in the boundary do not occur in base64, so no encoded line can be taken for it.
    const QByteArray boundary =
        "qev-" + QByteArray::number(m.id) + "-" + QByteArray::number(m.created.toMSecsSinceEpoch());
    QByteArray quotedName = headerText(name);
    quotedName.replace('"', "'");
    return h + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n--" + boundary +
           "\r\n" + textPart + "--" + boundary + "\r\nContent-Type: " + type + "; name=\"" +
           quotedName + "\"\r\nContent-Disposition: attachment; filename=\"" + quotedName +
           "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64Lines(data) + "--" + boundary +
           "--\r\n";
}

} // namespace MailText

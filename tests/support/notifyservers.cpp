// SPDX-License-Identifier: GPL-3.0-or-later
#include "notifyservers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Runs the mail and web servers that tests send to and turns the files they save back into values.
// TestCa makes the certificates with openssl; ScriptServer finds a port, starts a Python script on
// it and waits for its "ready" line. SmtpServer and HttpReceiver add their arguments and read the
// results from the server's folder, which is the channel between script and test once it runs.
// Saved mails pass through headersOf(), decodeWords() and decoded() to become ReceivedMail.
int freePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose. The probe closes on return, so another process can take the
    // port before the script does; ScriptServer::start() tries again for that reason.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// File names in args are relative to folder. A program that cannot start, runs over 60 s, crashes
// or exits with an error gives false.
bool openssl(const QStringList &args, const QString &folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Bytes of neighbouring encoded words are gathered in pending and decoded together, since a UTF-8
// character may be split between two words. Blanks between words are dropped: "=?UTF-8?B?YQ==?=
// =?UTF-8?B?Yg==?=" becomes "ab". Other text in between ends the run and is kept.
QString decodeWords(const QString &value)
{
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?="),
                                         QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype at = 0;
    QByteArray pending;
    auto it = word.globalMatch(value);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString between = value.mid(at, m.capturedStart() - at);
        if (!between.trimmed().isEmpty()) {
            out += QString::fromUtf8(pending) + between;
            pending.clear();
        }
        pending += QByteArray::fromBase64(m.captured(1).toLatin1());
        at = m.capturedEnd();
    }
    return out + QString::fromUtf8(pending) + value.mid(at);
}

// Headers (unfolded) and what follows them.
QMap<QString, QString> headersOf(const QByteArray &part, QByteArray *rest)
{
    QMap<QString, QString> h;
    // The first empty line ends the headers: in "A: 1\r\n\r\nhi" it is found at 4 and the rest
    // starts at 8.
    const qsizetype end = part.indexOf("\r\n\r\n");
    const QByteArray head = part.left(end);
    *rest = end < 0 ? QByteArray() : part.mid(end + 4);
    QString last;
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        // A line starting with a blank continues the header before it, so last must still name
        // that header.
        if ((l.startsWith(' ') || l.startsWith('\t')) && !last.isEmpty()) {
            h[last] += QString::fromUtf8(l);
            continue;
        }
        const qsizetype colon = l.indexOf(':');
        if (colon < 0)
            continue;
        last = QString::fromUtf8(l.left(colon)).toLower();
        // A name that occurs again replaces the earlier value.
        h[last] = QString::fromUtf8(l.mid(colon + 1)).trimmed();
    }
    // Decoded only after unfolding, so encoded words spread over several lines are joined as one
    // run.
    for (auto i = h.begin(); i != h.end(); ++i)
        i.value() = decodeWords(i.value());
    return h;
}

// fromBase64 skips the line breaks within the body. Any other transfer encoding is returned
// unchanged.
QByteArray decoded(const QMap<QString, QString> &h, const QByteArray &body)
{
    if (h.value(QStringLiteral("content-transfer-encoding")).toLower() == u"base64")
        return QByteArray::fromBase64(body);
    return body;
}

} // namespace

TestCa::TestCa()
{
    if (!dir.isValid())
        return;
    const QString d = dir.path();
    caFile = dir.filePath(QStringLiteral("ca.pem"));
    certFile = dir.filePath(QStringLiteral("server.pem"));
    keyFile = dir.filePath(QStringLiteral("server.key"));
    QFile ext(dir.filePath(QStringLiteral("ext.cnf")));
    ext.open(QIODevice::WriteOnly);
    // Clients check the address they connect to against these names, so the loopback address has
    // to be listed as an IP.
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    ext.close();
    // Each step needs the files of the one before: the CA signs the request made second. With
    // -nodes the keys have no passphrase, so nothing prompts. A failed step skips the rest and
    // leaves ok false.
    ok = openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                  "ca.pem", "-days", "2", "-subj", "/CN=QEV test CA"},
                 d) &&
         openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                  "server.csr", "-subj", "/CN=localhost"},
                 d) &&
         openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                  "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"},
                 d);
}

// The first start tries up to five free ports. m_port is set only on success, and from then on a
// start has a single attempt on that same port.
bool ScriptServer::start(const QStringList &extra)
{
    if (!m_dir.isValid())
        return false;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = m_port ? m_port : freePort();
        // Standard output stays readable for the "ready" line, while errors appear in the test's
        // own output.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const pid_t parent = ::getpid();
        // Runs in the child before the script: the kernel kills it when the parent dies, even if
        // the test crashes and no destructor runs. The getppid() check covers a parent that died
        // before prctl took effect.
        m_process.setChildProcessModifier([parent] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(1);
        });
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{QStringLiteral(QEV_TEST_SUPPORT_DIR "/") + m_script,
                                    QStringLiteral("--port"), QString::number(port),
                                    QStringLiteral("--folder"), m_dir.path()} +
                            extra);
        if (m_process.waitForStarted(10000) && m_process.waitForReadyRead(30000) &&
            m_process.readLine().startsWith("ready")) {
            m_port = port;
            return true;
        }
        m_process.kill();
        m_process.waitForFinished(5000);
        if (m_port)
            return false; // a restart keeps its port or fails
    }
    return false;
}

// SIGTERM gets 10 s before SIGKILL. Port and folder are kept, so a later start() finds both again.
void ScriptServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QStringList ScriptServer::saved(const QString &suffix) const
{
    QStringList files;
    // The suffix becomes a pattern, ".eml" giving "*.eml", and the order is that of the file
    // names.
    for (const QString &f : QDir(m_dir.path()).entryList({u'*' + suffix}, QDir::Files, QDir::Name))
        files << QDir(m_dir.path()).filePath(f);
    return files;
}

// The CA is held by reference and its folder goes with it, so it has to outlive this server.
SmtpServer::SmtpServer(const TestCa &ca) : ScriptServer(QStringLiteral("smtpserver.py")), m_ca(ca)
{
}

bool SmtpServer::start(bool implicit, const QString &password)
{
    QStringList args{QStringLiteral("--cert"),     m_ca.certFile,
                     QStringLiteral("--key"),      m_ca.keyFile,
                     QStringLiteral("--password"), password};
    if (implicit)
        args << QStringLiteral("--implicit");
    return ScriptServer::start(args);
}

// The argument has to match the one given to start(), as the scheme decides whether the client
// opens with TLS.
QString SmtpServer::url(bool implicit) const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(implicit ? QStringLiteral("smtps") : QStringLiteral("smtp"))
        .arg(port());
}

QList<ReceivedMail> SmtpServer::mails() const
{
    QList<ReceivedMail> found;
    for (const QString &file : saved(QStringLiteral(".eml"))) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QByteArray body;
        ReceivedMail mail;
        mail.headers = headersOf(f.readAll(), &body);
        mail.envelopeTo = mail.headers.value(QStringLiteral("x-envelope-to"));
        const QString type = mail.headers.value(QStringLiteral("content-type"));
        const qsizetype b = type.indexOf(QStringLiteral("boundary=\""));
        // Without a quoted boundary the mail is a single part and its whole body is the text.
        if (b < 0) {
            mail.text = QString::fromUtf8(decoded(mail.headers, body));
        } else {
            // The 10 skips boundary=" itself, so boundary="ab" gives the separator "--ab".
            const QByteArray boundary = "--" + type.mid(b + 10).section(u'"', 0, 0).toLatin1();
            const QList<QByteArray> parts = [&] {
                QList<QByteArray> ps;
                qsizetype at = body.indexOf(boundary);
                while (at >= 0) {
                    // The 2 skips the line break after the separator. A part runs up to the next
                    // separator; the closing "--ab--" has none after it and ends the loop, and
                    // what precedes the first one is ignored.
                    const qsizetype start = at + boundary.size() + 2;
                    const qsizetype next = body.indexOf(boundary, start);
                    if (next < 0)
                        break;
                    ps << body.mid(start, next - start);
                    at = next;
                }
                return ps;
            }();
            for (const QByteArray &part : parts) {
                QByteArray content;
                const auto h = headersOf(part, &content);
                if (h.value(QStringLiteral("content-disposition")).startsWith(u"attachment")) {
                    mail.attachment = decoded(h, content);
                    // Takes what stands between the quotes: filename="a.pdf" gives a.pdf.
                    mail.attachmentName = h.value(QStringLiteral("content-disposition"))
                                              .section(QStringLiteral("filename=\""), 1)
                                              .section(u'"', 0, 0);
                } else {
                    // A later part that is not an attachment replaces the text of an earlier one.
                    mail.text = QString::fromUtf8(decoded(h, content));
                }
            }
        }
        // Mail lines end in CRLF; tests can compare with plain newlines.
        mail.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        found << mail;
    }
    return found;
}

QStringList SmtpServer::logins() const
{
    QFile f(QDir(folder()).filePath(QStringLiteral("auth.log")));
    // No log file yet means no logins, so the list is empty.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

HttpReceiver::HttpReceiver() : ScriptServer(QStringLiteral("httpreceiver.py")) {}

// The path is appended as it is, so it needs its leading slash.
QString HttpReceiver::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

// Replaces the earlier status with the number as decimal text; it is on disk when f closes at the
// return.
void HttpReceiver::answerWith(int status)
{
    QFile f(QDir(folder()).filePath(QStringLiteral("status")));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QByteArray::number(status));
}

QList<QJsonObject> HttpReceiver::requests() const
{
    QList<QJsonObject> found;
    for (const QString &file : saved(QStringLiteral(".json"))) {
        QFile f(file);
        // A file that does not parse as a JSON object still counts, as an empty object.
        if (f.open(QIODevice::ReadOnly))
            found << QJsonDocument::fromJson(f.readAll()).object();
    }
    return found;
}

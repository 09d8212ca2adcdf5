// SPDX-License-Identifier: GPL-3.0-or-later
#include "curlsend.h"

#include <curl/curl.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <cstring>
#include <mutex>

namespace CurlSend {

namespace {

// Sends one message or signal through libcurl and sorts the result into sent, worth a retry, or
// refused. mail, push and ping each set up curl once per process, make an Easy handle and a Talk,
// and let common apply the settings they share. mail then runs the SMTP transfer itself, while
// push and ping prepare a request and hand it to http. During the transfer the callbacks fill Talk
// with the server's words, which end up in the outcome's text.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the server said last, as it came in. Only incoming lines are kept:
// what goes out holds the login.
struct Talk
{
    QByteArray lastReply;
    QByteArray body;
};

int onDebug(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    if (type == CURLINFO_HEADER_IN) {
        QByteArray line(data, static_cast<qsizetype>(size));
        // Trimmed before the test, so the blank line that closes HTTP headers does not replace the
        // last real one.
        line = line.trimmed();
        if (!line.isEmpty())
            static_cast<Talk *>(user)->lastReply = line.left(300);
    }
    return 0;
}

size_t onBody(char *data, size_t size, size_t n, void *user)
{
    auto *talk = static_cast<Talk *>(user);
    // The limit is tested before the append, so the body can pass 1000 by one block: 990 held and
    // 500 arriving make 1490. The full count is returned even when the block is dropped, since
    // curl takes a smaller one as a write error and ends the transfer.
    if (talk->body.size() < 1000)
        talk->body.append(data, static_cast<qsizetype>(size * n));
    return size * n;
}

struct Upload
{
    QByteArray data;
    qsizetype at = 0;
};

// Hands out the text piece by piece, with at marking how far it has got. For 150 bytes and room
// for 64 the calls give 64, 64, 22 and then 0, which tells curl the upload is over.
size_t onRead(char *buffer, size_t size, size_t n, void *user)
{
    auto *u = static_cast<Upload *>(user);
    const qsizetype room = static_cast<qsizetype>(size * n);
    const qsizetype take = std::min(room, u->data.size() - u->at);
    std::memcpy(buffer, u->data.constData() + u->at, static_cast<size_t>(take));
    u->at += take;
    return static_cast<size_t>(take);
}

// Owns the curl handle, the list given to it and its error buffer. curl does not copy the list, so
// it has to live until the transfer is done; the destructor frees it. Copying is barred because
// two owners would free the same handle.
class Easy
{
public:
    Easy() : m_curl(curl_easy_init()) { m_error[0] = 0; }
    ~Easy()
    {
        curl_slist_free_all(m_list);
        curl_easy_cleanup(m_curl);
    }
    Easy(const Easy &) = delete;
    Easy &operator=(const Easy &) = delete;
    CURL *get() const { return m_curl; }
    char *errorBuffer() { return m_error; }
    curl_slist *&list() { return m_list; }

private:
    CURL *m_curl;
    curl_slist *m_list = nullptr;
    char m_error[CURL_ERROR_SIZE];
};

void common(Easy &e, Talk &talk, const QString &caFile)
{
    CURL *c = e.get();
    // Keeps curl from using signals for its timeouts, which does not go well with threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(ConnectTimeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(Timeout.count()));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, e.errorBuffer());
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &onDebug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &talk);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L); // feeds onDebug; it prints nothing
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // With no file given, curl's own default certificates stay in use. The temporary name is
    // enough, as curl copies string options.
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, QFile::encodeName(caFile).constData());
}

QString why(CURLcode code, Easy &e, const Talk &talk)
{
    // Easy starts the buffer with a zero byte, so an empty text means curl wrote no details and
    // its general message for the code is used.
    QString text = QString::fromUtf8(e.errorBuffer()).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(curl_easy_strerror(code));
    if (!talk.lastReply.isEmpty() && code != CURLE_OK)
        text += QStringLiteral(" (the server: %1)").arg(QString::fromUtf8(talk.lastReply));
    return text;
}

// Nothing a later try could change: the certificate, the login, no TLS offered.
bool lasting(CURLcode code)
{
    // Codes not listed, such as a failed connection or a timeout, count as passing, and the
    // callers answer them with Retry.
    switch (code) {
    case CURLE_LOGIN_DENIED:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_USE_SSL_FAILED:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_AUTH_ERROR:
        return true;
    default:
        return false;
    }
}

} // namespace

// Server errors, 408 (request timeout), 429 (too many requests) and 0 (no status received) may
// pass, so they are retried. Everything else outside 200 to 299 is refused: a 404, and also a 301,
// since http does not have curl follow redirects.
SendOutcome::Kind httpKind(long status)
{
    if (status >= 200 && status < 300)
        return SendOutcome::Kind::Sent;
    if (status >= 500 || status == 408 || status == 429 || status == 0)
        return SendOutcome::Kind::Retry;
    return SendOutcome::Kind::Refused;
}

SendOutcome mail(const MailServer &server, const OutMessage &message, const QByteArray &text)
{
    globalInit();
    Easy e;
    Talk talk;
    common(e, talk, server.caFile);
    CURL *c = e.get();
    const QByteArray url = server.url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // smtp:// is submission with STARTTLS, never in the clear; smtps:// is
    // TLS from the start.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    const QByteArray user = server.user.toUtf8();
    const QByteArray password = server.password.toUtf8();
    const QByteArray options = "AUTH=" + server.auth.toLatin1();
    // Without a user name no login is set up, and the password and the AUTH choice are left
    // unused.
    if (!server.user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, options.constData());
    }
    const QByteArray from = "<" + server.from.toLatin1() + ">";
    const QByteArray to = "<" + message.address.toLatin1() + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    e.list() = curl_slist_append(e.list(), to.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, e.list());
    Upload upload{text, 0};
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &onRead);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    // Makes curl send a message over SMTP, drawing its text from onRead.
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    const CURLcode code = curl_easy_perform(c);
    long reply = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
    if (code == CURLE_OK)
        return {SendOutcome::Kind::Sent, QString::fromUtf8(talk.lastReply)};
    // A lasting curl error or a reply of 500 and up is final; the rest is tried again. So 550 is
    // Refused and 451 is Retry, and with no connection reply stays 0 and the curl code alone
    // decides.
    SendOutcome::Kind kind = SendOutcome::Kind::Retry;
    if (lasting(code) || reply >= 500)
        kind = SendOutcome::Kind::Refused;
    else if (reply >= 400)
        kind = SendOutcome::Kind::Retry;
    return {kind, why(code, e, talk)};
}

namespace {

SendOutcome http(Easy &e, Talk &talk, const QString &url)
{
    CURL *c = e.get();
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    // A URL with another scheme fails with CURLE_UNSUPPORTED_PROTOCOL, which lasting turns into
    // Refused.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &talk);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, e.list());
    const CURLcode code = curl_easy_perform(c);
    // curl reports CURLE_OK for an answer such as 404 too, so this branch is for transfers that
    // broke; the status is judged by httpKind below.
    if (code != CURLE_OK)
        return {lasting(code) ? SendOutcome::Kind::Refused : SendOutcome::Kind::Retry,
                why(code, e, talk)};
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    QString reply = QStringLiteral("HTTP %1").arg(status);
    const QByteArray said = talk.body.trimmed().left(200);
    if (!said.isEmpty())
        reply += QStringLiteral(": ") + QString::fromUtf8(said).simplified();
    return {httpKind(status), reply};
}

// A line break in the value would end the header and start another, so each becomes a blank.
QByteArray headerLine(const char *name, const QString &value)
{
    QString v = value;
    v.replace(u'\r', u' ');
    v.replace(u'\n', u' ');
    return QByteArray(name) + ": " + v.toUtf8();
}

} // namespace

SendOutcome push(const PushServer &server, const OutMessage &m)
{
    globalInit();
    Easy e;
    Talk talk;
    common(e, talk, server.caFile);
    CURL *c = e.get();
    // curl keeps only a pointer to POSTFIELDS, so the body is declared here, where it outlasts the
    // call to http.
    QByteArray body;
    const QString priority = NotifyTexts::priorityName(m.priority);
    if (server.form == PushServer::Form::Json) {
        body =
            QJsonDocument(QJsonObject{{QStringLiteral("title"), m.subject},
                                      {QStringLiteral("message"), m.body},
                                      {QStringLiteral("priority"), priority},
                                      {QStringLiteral("tags"), QJsonArray::fromStringList(m.tags)}})
                .toJson(QJsonDocument::Compact);
        e.list() = curl_slist_append(e.list(), "Content-Type: application/json");
    } else {
        body = m.body.toUtf8();
        // The push servers' own scale: 5 urgent, 4 high, 3 default.
        const char *level = m.priority == NotifyPriority::High     ? "5"
                            : m.priority == NotifyPriority::Medium ? "4"
                                                                   : "3";
        e.list() = curl_slist_append(e.list(), "Content-Type: text/plain; charset=utf-8");
        e.list() = curl_slist_append(e.list(), headerLine("Title", m.subject).constData());
        e.list() = curl_slist_append(e.list(), (QByteArray("Priority: ") + level).constData());
        // The plain form has no field for the priority's name, so it goes first among the tags,
        // ahead of the message's own. The JSON form carries it as a field and leaves the tags as
        // they are.
        QStringList tags{priority};
        tags << m.tags;
        e.list() = curl_slist_append(e.list(), headerLine("Tags", tags.join(u',')).constData());
    }
    if (!server.token.isEmpty()) {
        const QByteArray auth = "Authorization: Bearer " + server.token.toUtf8();
        e.list() = curl_slist_append(e.list(), auth.constData());
    }
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
    // Given outright, because curl would otherwise measure the body up to its first zero byte.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    return http(e, talk, m.address);
}

// Without post this is a plain GET, and body is ignored.
SendOutcome ping(const QString &url, bool post, const QByteArray &body, const QString &caFile)
{
    globalInit();
    Easy e;
    Talk talk;
    common(e, talk, caFile);
    CURL *c = e.get();
    if (post) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        e.list() = curl_slist_append(e.list(), "Content-Type: text/plain; charset=utf-8");
    }
    return http(e, talk, url);
}

} // namespace CurlSend

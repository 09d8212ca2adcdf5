// SPDX-License-Identifier: GPL-3.0-or-later
// Notifications over real servers on loopback (aiosmtpd with STARTTLS and a
// login, an HTTP receiver): an alarm raised to its e-mail and its push
// delivered, a burst of 1000 transitions in one minute (the station's
// clock stepped) and what each recipient got of it, the UI thread's worst
// stall meanwhile, and the outbox's bytes per message. Prints "name: value"
// lines.
//   bench_notify [SAMPLES]
#include "../benchutil.h"
#include "fakeclock.h"
#include "notify/notifyservice.h"
#include "notifyservers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <vector>

namespace {

NotifyConfig config(const SmtpServer &smtp, const HttpReceiver &push, const TestCa &ca,
                    const QStringList &names)
{
    NotifyConfig c;
    c.mail.url = smtp.url();
    c.mail.user = QStringLiteral("station");
    c.mail.password = QStringLiteral("secret");
    c.mail.from = QStringLiteral("tank4@plant.example");
    c.mail.caFile = ca.caFile;
    for (const QString &n : names) {
        Recipient r;
        r.name = n;
        r.email = n + QStringLiteral("@plant.example");
        r.pushUrl = push.url(QStringLiteral("/") + n);
        c.recipients << r;
    }
    return c;
}

// An alarm that has just gone active: the value 8.62 lies above the limit 8.5, and since equals
// at, so no time has passed in the alarm yet. The caller passes the time because the burst runs on
// a stepped clock.
NotifyEvent raised(const QString &tag, const QDateTime &at)
{
    NotifyEvent e;
    e.kind = NotifyKind::AlarmRaised;
    e.tag = tag;
    e.description = QStringLiteral("pH H");
    e.state = QStringLiteral("active unacknowledged");
    e.value = 8.62;
    e.limit = 8.5;
    e.priority = NotifyPriority::High;
    e.unacknowledged = true;
    e.at = at.toUTC();
    e.since = e.at;
    return e;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number gives 0 from atoi and so ends up at the floor of 5 samples; with
    // no argument it is 30.
    const int samples = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;
    TestCa ca;
    SmtpServer smtp(ca);
    HttpReceiver push;
    QTemporaryDir dir;
    // The order matters: the mail server is built on the test CA, and the short circuit starts
    // nothing once an earlier step has failed.
    if (!ca.ok || !smtp.start() || !push.start() || !dir.isValid()) {
        std::fprintf(stderr, "cannot make the test CA or start the servers\n");
        return 1;
    }

    {
        // Raise to delivered: a recipient of its own each time, so that no
        // flood gate holds a sample back.
        SystemClock clock;
        // Each part of the run has its own service and its own folder, so messages kept by one do
        // not turn up in the next.
        NotifyService service(clock, dir.filePath(QStringLiteral("latency")));
        service.start();
        std::vector<double> mailMs;
        std::vector<double> pushMs;
        for (int i = 0; i < samples; ++i) {
            const QString name = QStringLiteral("r%1").arg(i);
            service.setConfig(config(smtp, push, ca, {name}), QStringLiteral("tank4"));
            // Delivery is recognised by these counts growing, so both must be taken before the
            // event is told; the servers keep what earlier samples left.
            const qsizetype mails = smtp.saved(QStringLiteral(".eml")).size();
            const qsizetype posts = push.saved(QStringLiteral(".json")).size();
            const long long t0 = monotonicNs();
            service.tell(raised(QStringLiteral("ph_h"), QDateTime::currentDateTimeUtc()));
            bool mailDone = false;
            bool pushDone = false;
            // The two channels finish in either order. Each flag lets its time be recorded once,
            // at the first check that sees the new file, and the wait ends when both are in.
            if (!waitFor(
                    [&] {
                        if (!mailDone && smtp.saved(QStringLiteral(".eml")).size() > mails) {
                            mailDone = true;
                            mailMs.push_back(nsToMs(monotonicNs() - t0));
                        }
                        if (!pushDone && push.saved(QStringLiteral(".json")).size() > posts) {
                            pushDone = true;
                            pushMs.push_back(nsToMs(monotonicNs() - t0));
                        }
                        return mailDone && pushDone;
                    },
                    60000)) {
                std::fprintf(stderr, "sample %d was not delivered\n", i);
                return 1;
            }
        }
        std::printf("notify_raise_to_delivered_ms_median_email: %.1f\n", percentile(mailMs, 0.5));
        std::printf("notify_raise_to_delivered_ms_p99_email: %.1f\n", percentile(mailMs, 0.99));
        std::printf("notify_raise_to_delivered_ms_median_push: %.1f\n", percentile(pushMs, 0.5));
        std::printf("notify_raise_to_delivered_ms_p99_push: %.1f\n", percentile(pushMs, 0.99));
        service.end();
    }

    {
        // 1000 transitions within one minute of the station's clock, to
        // three recipients; then the minute runs out.
        FakeClock clock;
        NotifyService service(clock, dir.filePath(QStringLiteral("burst")));
        const QStringList names{"burst0", "burst1", "burst2"};
        service.setConfig(config(smtp, push, ca, names), QStringLiteral("tank4"));
        service.start();
        // Mails from the latency part are still on the server; this count is where the burst's own
        // mails begin.
        const qsizetype mails = smtp.saved(QStringLiteral(".eml")).size();
        double worstCallMs = 0;
        double worstLateMs = 0;
        long long last = monotonicNs();
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        // The timer runs on this thread, so whatever holds the event loop delays it. A gap of 12
        // ms between two firings counts as 7 ms late, the 5 ms period taken off.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const long long now = monotonicNs();
            worstLateMs = std::max(worstLateMs, nsToMs(now - last) - 5);
            last = now;
        });
        probe.start(5);
        const QDateTime start = clock.current;
        for (int i = 0; i < 1000; ++i) {
            // The last step is 999 * 59 = 58,941 ms, so all 1000 events fall inside one minute of
            // the fake clock however long the loop really takes.
            clock.current = start.addMSecs(i * 59);
            const long long t0 = monotonicNs();
            // 40 tags taken in turn, so each is raised 25 times.
            service.tell(raised(QStringLiteral("tag%1").arg(i % 40), clock.current));
            service.tick();
            worstCallMs = std::max(worstCallMs, nsToMs(monotonicNs() - t0));
            // Lets the probe timer fire between calls; it stands after the call has been timed, so
            // event handling does not count towards worstCallMs.
            QCoreApplication::processEvents();
        }
        // Past the minute by the fake clock; the tick makes the service look at the new time.
        clock.current = start.addSecs(61);
        service.tick();
        waitFor([&] { return service.status().sent >= 6 && service.status().waiting == 0; }, 60000);
        // Anything more would have come by now.
        waitFor([] { return false; }, 2000);
        probe.stop();
        const QList<ReceivedMail> got = smtp.mails().mid(mails);
        for (const QString &n : names) {
            int count = 0;
            // The @ in the match keeps one name from also counting a longer one that starts the
            // same way. Pushes are not counted here.
            for (const ReceivedMail &m : got)
                count += m.envelopeTo.startsWith(n + u'@') ? 1 : 0;
            std::printf("notify_burst_1000_messages_per_recipient_%s: %d\n", qPrintable(n), count);
        }
        std::printf("notify_burst_ui_call_ms_max: %.2f\n", worstCallMs);
        std::printf("notify_burst_ui_stall_ms_max: %.2f\n", worstLateMs);
        service.end();
    }

    {
        // The outbox while the mail server is away: 1000 messages waiting.
        SmtpServer away(ca);
        if (!away.start())
            return 1;
        const int port = away.port();
        // Started only to obtain a port, then stopped, so that connections to that port find no
        // mail server and the messages stay waiting.
        away.stop();
        SystemClock clock;
        const QString folder = dir.filePath(QStringLiteral("outbox"));
        NotifyService service(clock, folder);
        NotifyConfig c;
        c.mail.url = QStringLiteral("smtp://127.0.0.1:%1").arg(port);
        c.mail.from = QStringLiteral("tank4@plant.example");
        service.setConfig(c, QStringLiteral("tank4"));
        service.start();
        for (int i = 0; i < 1000; ++i) {
            OutMessage m;
            m.created = QDateTime::currentDateTimeUtc();
            m.recipient = QStringLiteral("night");
            m.address = QStringLiteral("night@plant.example");
            const NotifyEvent e = raised(QStringLiteral("ph_h"), m.created);
            m.subject = NotifyTexts::subject(QStringLiteral("tank4"), e);
            m.body = NotifyTexts::body(QStringLiteral("tank4"), e);
            m.tags = {QStringLiteral("ph_h")};
            // Emitted straight from the notifier's signal, without tell(), so 1000 separate
            // messages reach the outbox rather than what the notifier would make of 1000 events.
            // This is also why the configuration above needs no recipients.
            emit service.notifier().messageReady(m);
        }
        // The file is measured once the service reports all 1000 as waiting, and before end().
        waitFor([&] { return service.status().waiting == 1000; }, 60000);
        const qint64 bytes =
            QFileInfo(QDir(folder).filePath(QStringLiteral("outbox/outbox.jsonl"))).size();
        std::printf("notify_outbox_bytes_per_message: %.1f\n", double(bytes) / 1000.0);
        service.end();
    }
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The line to the instrument lost and back, told by push from the program
// left alone over the module simulator, to a real HTTP receiver.
#include "link/seriallink.h"
#include "modsimprocess.h"
#include "notifyservers.h"
#include "realtime.h"
#include "unattendedstation.h"

#include <QJsonDocument>
#include <QTest>

namespace {

QStringList titles(const HttpReceiver &r)
{
    QStringList found;
    for (const QJsonObject &req : r.requests())
        found << QJsonDocument::fromJson(req.value(QStringLiteral("body")).toString().toUtf8())
                     .object()
                     .value(QStringLiteral("title"))
                     .toString();
    return found;
}

} // namespace

class TestNotifyLine : public QObject
{
    Q_OBJECT
private slots:
    void lostAndBackTold();
};

void TestNotifyLine::lostAndBackTold()
{
    HttpReceiver receiver;
    QVERIFY(receiver.start());
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    UnattendedStation s;
    NotifyConfig c;
    Recipient r;
    r.name = QStringLiteral("phone");
    r.pushUrl = receiver.url(QStringLiteral("/tank"));
    c.recipients << r;
    s.w.monitor.notifications().setConfigForRun(c);
    QTRY_COMPARE_WITH_TIMEOUT(s.w.monitor.link().state(), LineState::Open, RealTimeMarginMs);

    QCOMPARE(sim.command(QStringLiteral("unplug")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(titles(receiver).size(), 1, RealTimeMarginMs);
    QVERIFY2(titles(receiver).first().endsWith(u" line to the instrument lost"),
             qPrintable(titles(receiver).first()));
    QCOMPARE(sim.command(QStringLiteral("replug")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(s.w.monitor.link().state(), LineState::Open, RealTimeMarginMs);
    // The second message to one recipient waits out the minute since the first.
    QTRY_COMPARE_WITH_TIMEOUT(titles(receiver).size(), 2, 2 * RealTimeMarginMs);
    QVERIFY(titles(receiver).last().endsWith(u" line to the instrument back"));
    const QString body = receiver.requests().last().value(QStringLiteral("body")).toString();
    QVERIFY2(body.contains(u"Line lost for: "), qPrintable(body));
}

QTEST_MAIN(TestNotifyLine)
#include "tst_notifyline.moc"

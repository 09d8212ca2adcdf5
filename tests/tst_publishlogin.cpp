// SPDX-License-Identifier: GPL-3.0-or-later
// Publishing against a real mosquitto on a free loopback port, with the polling
// reading the module simulator: logins the broker accepts or refuses, and the
// host names that reach it.
#include "modsimprocess.h"
#include "mqttbroker.h"
#include "mqttsubscriber.h"
#include "publish/diskqueue.h"
#include "publish/topics.h"
#include "publishrig.h"

#include <QSignalSpy>
#include <QTest>

class TestPublishLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void login_data();
    void login();
    void hostNames_data();
    void hostNames();
};

void TestPublishLogin::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestPublishLogin::login_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("refused") << "Wrong-Pass-1" << false;
    QTest::newRow("accepted") << "Right-Pass-2" << true;
}

void TestPublishLogin::login()
{
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    MqttBroker broker(MqttBroker::Login{QStringLiteral("op"), QStringLiteral("Right-Pass-2")});
    QVERIFY(broker.start());

    PublishRig rig;
    PublishOptions o = rig.options(broker.port(), QStringLiteral("tank3"));
    o.user = QStringLiteral("op");
    o.password = password;
    rig.start(o);
    if (accepted) {
        QTRY_COMPARE_WITH_TIMEOUT(rig.publisher->status().state, PublishStatus::State::Connected,
                                  20000);
        QCOMPARE(publishingMessages(rig.dialogs), QStringList());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(publishingMessages(rig.dialogs).size(), 1, 20000);
    const QString text = publishingMessages(rig.dialogs).first();
    QVERIFY2(text.contains(QStringLiteral("refused the login as \"op\"")) &&
                 text.contains(QStringLiteral("127.0.0.1")),
             qPrintable(text));
    QVERIFY(!text.contains(password));
    // It tries again (1 s, 2 s, 4 s later) without telling the operator again,
    // and the polling goes on all along.
    const qsizetype cycles = rig.tee.cycleTimes.size();
    QTRY_VERIFY_WITH_TIMEOUT(broker.log().count(QStringLiteral("not authorised")) >= 3, 30000);
    QCOMPARE(publishingMessages(rig.dialogs).size(), 1);
    QVERIFY(rig.tee.cycleTimes.size() > cycles + 5);
    QCOMPARE(rig.model.readoutText(Readout::Therm2), QStringLiteral("18,5"));
    QCOMPARE(rig.publisher->status().state, PublishStatus::State::Reconnecting);
    QVERIFY(rig.publisher->status().queued > 5);
    QVERIFY(!rig.publisher->status().text().contains(password));
}

void TestPublishLogin::hostNames_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("found");
    // Whatever order the name's addresses come in, the broker listens on one.
    QTest::newRow("localhost") << "localhost" << true;
    QTest::newRow("no such host") << "no-such-host.invalid" << false;
}

void TestPublishLogin::hostNames()
{
    QFETCH(QString, host);
    QFETCH(bool, found);
    MqttBroker broker;
    QVERIFY(broker.start());
    QTemporaryDir dir;
    PublishOptions o;
    o.host = host;
    o.port = broker.port();
    o.station = QStringLiteral("tank9");
    o.queueFolder = dir.filePath(QStringLiteral("queue"));
    ScriptedDialogs dialogs;
    Publisher publisher(o, &dialogs);
    publisher.start();
    if (found) {
        QTRY_COMPARE_WITH_TIMEOUT(publisher.status().state, PublishStatus::State::Connected, 20000);
        QVERIFY(dialogs.messages.isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 1, 60000);
    QVERIFY2(dialogs.messages.first().text.contains(QStringLiteral("cannot be found")),
             qPrintable(dialogs.messages.first().text));
    QCOMPARE(publisher.status().state, PublishStatus::State::Reconnecting);
    QSignalSpy finished(&publisher, &Publisher::finished);
    publisher.finish();
    QVERIFY(finished.wait(10000));
}

QTEST_GUILESS_MAIN(TestPublishLogin)
#include "tst_publishlogin.moc"

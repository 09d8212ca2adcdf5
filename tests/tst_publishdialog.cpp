// SPDX-License-Identifier: GPL-3.0-or-later
// The Publishing dialog: what it shows, what OK takes and what it refuses.
#include "ui/publish/publishdialog.h"
#include "ui/publish/publishindicator.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

template <typename W> W *control(QWidget &parent, const char *name)
{
    W *w = parent.findChild<W *>(QString::fromLatin1(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

void clickOk(PublishDialog &d)
{
    QTest::mouseClick(d.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
}

void type(PublishDialog &d, const char *name, const QString &text)
{
    QLineEdit *e = control<QLineEdit>(d, name);
    e->selectAll();
    QTest::keyClicks(e, text);
}

} // namespace

class TestPublishDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void showsWhatIsKept();
    void okTakesWorkingEntries();
    void okRefusesWhatWouldNotWork_data();
    void okRefusesWhatWouldNotWork();
    void statusLine_data();
    void statusLine();
    void indicator_data();
    void indicator();
};

void TestPublishDialog::showsWhatIsKept()
{
    PublishSettings s;
    s.broker = QStringLiteral("mqtts://b:8884");
    s.station = QStringLiteral("tank4");
    s.user = QStringLiteral("op");
    s.passwordFile = QStringLiteral("/home/op/.qev-mqtt");
    s.haDiscovery = true;
    PublishDialog d(s);
    QCOMPARE(control<QLineEdit>(d, "txtBroker")->text(), s.broker);
    QCOMPARE(control<QLineEdit>(d, "txtStation")->text(), s.station);
    QCOMPARE(control<QLineEdit>(d, "txtUser")->text(), s.user);
    QCOMPARE(control<QLineEdit>(d, "txtPasswordFile")->text(), s.passwordFile);
    QVERIFY(control<QCheckBox>(d, "chkDiscovery")->isChecked());
    // No entry takes a password, so none can be shown or kept.
    for (QLineEdit *e : d.findChildren<QLineEdit *>())
        QCOMPARE(e->echoMode(), QLineEdit::Normal);
}

void TestPublishDialog::okTakesWorkingEntries()
{
    PublishDialog d(PublishSettings{});
    d.show();
    type(d, "txtBroker", QStringLiteral("  mqtt://10.0.0.5:1884 "));
    type(d, "txtStation", QStringLiteral("tank 4"));
    QTest::mouseClick(control<QCheckBox>(d, "chkDiscovery"), Qt::LeftButton);
    clickOk(d);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const PublishSettings s = d.settings();
    QCOMPARE(s.broker, QStringLiteral("mqtt://10.0.0.5:1884"));
    QCOMPARE(s.station, QStringLiteral("tank 4"));
    QCOMPARE(s.user, QString());
    QVERIFY(s.haDiscovery);

    // An empty broker is publishing off, and fine.
    PublishDialog off(PublishSettings{});
    off.show();
    clickOk(off);
    QCOMPARE(off.result(), int(QDialog::Accepted));
}

void TestPublishDialog::okRefusesWhatWouldNotWork_data()
{
    QTest::addColumn<QString>("broker");
    QTest::addColumn<QString>("station");
    QTest::addColumn<bool>("openPasswordFile");
    QTest::addColumn<QString>("says");
    QTest::newRow("no scheme") << "broker.plant"
                               << "" << false << "mqtt://host";
    QTest::newRow("station with a slash") << "mqtt://b"
                                          << "a/b" << false << "'/'";
    QTest::newRow("password file others read") << "mqtt://b"
                                               << "" << true << "chmod 600";
}

void TestPublishDialog::okRefusesWhatWouldNotWork()
{
    QFETCH(QString, broker);
    QFETCH(QString, station);
    QFETCH(bool, openPasswordFile);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString pw = dir.filePath(QStringLiteral("pw"));
    QFile f(pw);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Secret7\n");
    f.close();
    QFile::setPermissions(pw, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);

    PublishDialog d(PublishSettings{});
    d.show();
    type(d, "txtBroker", broker);
    type(d, "txtStation", station);
    if (openPasswordFile) {
        type(d, "txtUser", QStringLiteral("op"));
        type(d, "txtPasswordFile", pw);
    }
    clickOk(d);
    QVERIFY(d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QLabel *error = control<QLabel>(d, "lblError");
    QVERIFY(error->isVisible());
    QVERIFY2(error->text().contains(says), qPrintable(error->text()));
    QVERIFY(!error->text().contains(QStringLiteral("Secret7")));
}

void TestPublishDialog::statusLine_data()
{
    using S = PublishStatus::State;
    QTest::addColumn<PublishStatus>("status");
    QTest::addColumn<QString>("text");
    const QString b = QStringLiteral("mqtt://b:1883");
    QTest::newRow("off") << PublishStatus{} << "Publishing off";
    QTest::newRow("connecting") << PublishStatus{S::Connecting, b, {}, 0, 0, 0}
                                << "Connecting to mqtt://b:1883, 0 queued";
    QTest::newRow("connected") << PublishStatus{S::Connected, b, {}, 0, 0, 0}
                               << "Connected to mqtt://b:1883, 0 queued";
    QTest::newRow("reconnecting")
        << PublishStatus{S::Reconnecting, b, QStringLiteral("Connection refused"), 42, 0, 8}
        << "Reconnecting to mqtt://b:1883 in 8 s (Connection refused), 42 queued";
    QTest::newRow("dropped") << PublishStatus{S::Connected, b, {}, 3, 7, 0}
                             << "Connected to mqtt://b:1883, 3 queued, 7 dropped";
    QTest::newRow("finished") << PublishStatus{S::Finished, b, {}, 5, 0, 0}
                              << "Stopped publishing to mqtt://b:1883, 5 queued";
}

void TestPublishDialog::statusLine()
{
    QFETCH(PublishStatus, status);
    QFETCH(QString, text);
    PublishDialog d(PublishSettings{});
    d.setStatus(status);
    QCOMPARE(control<QLabel>(d, "lblStatus")->text(), text);
}

void TestPublishDialog::indicator_data()
{
    using S = PublishStatus::State;
    QTest::addColumn<PublishStatus>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("light");
    const QString b = QStringLiteral("mqtt://b:1883");
    const QColor green(0x00, 0xa0, 0x00), amber(0xe0, 0x90, 0x00), grey(0x90, 0x90, 0x90);
    QTest::newRow("off") << PublishStatus{} << "MQTT" << grey;
    QTest::newRow("connecting") << PublishStatus{S::Connecting, b, {}, 0, 0, 0} << "MQTT" << amber;
    QTest::newRow("connected") << PublishStatus{S::Connected, b, {}, 0, 0, 0} << "MQTT" << green;
    QTest::newRow("away, readings waiting")
        << PublishStatus{S::Reconnecting, b, QStringLiteral("Connection refused"), 42, 0, 8}
        << "MQTT 42" << amber;
    QTest::newRow("stopped with some left")
        << PublishStatus{S::Finished, b, {}, 5, 0, 0} << "MQTT 5" << grey;
}

void TestPublishDialog::indicator()
{
    QFETCH(PublishStatus, status);
    QFETCH(QString, text);
    QFETCH(QColor, light);
    PublishIndicator i;
    i.setStatus(status);
    QCOMPARE(i.text(), text);
    QCOMPARE(i.lightColor(), light);
    QCOMPARE(i.toolTip(), status.text());
    QVERIFY(i.sizeHint().width() > QFontMetrics(i.font()).horizontalAdvance(text));
    QSignalSpy clicked(&i, &PublishIndicator::clicked);
    i.resize(i.sizeHint());
    i.show();
    QTest::mouseClick(&i, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
}

QTEST_MAIN(TestPublishDialog)
#include "tst_publishdialog.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The README's command-line examples, each run exactly as printed (the
// program standing for "qev"): none is refused, a window one stays up and
// does what the README says of it, and the publishing one reaches the
// broker it names.
#include "mqttbroker.h"
#include "mqttsubscriber.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The README's indented command lines that start the program and name no
// placeholder ("FILE", "[--port ...]"): the ones a reader copies as they are.
QStringList readmeExamples()
{
    QFile f(QStringLiteral(SOURCE_DIR "/README.md"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QString &raw : QString::fromUtf8(f.readAll()).split(u'\n')) {
        if (!raw.startsWith(QLatin1String("    qev ")))
            continue;
        QString line = raw.trimmed();
        if (const qsizetype hash = line.indexOf(QLatin1String(" #")); hash >= 0)
            line = line.left(hash).trimmed();
        const QString options = line.mid(4);
        if (options.contains(u'[') || options.contains(QLatin1String("...")) ||
            QRegularExpression(QStringLiteral("\\b[A-Z]+\\b")).match(options).hasMatch())
            continue;
        if (!out.contains(line))
            out << line;
    }
    return out;
}

bool portTaken(int port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return s.waitForConnected(2000);
}

} // namespace

class TestReadmeExamples : public QObject
{
    Q_OBJECT
private slots:
    void examplesAreThere();
    void runsAsPrinted_data();
    void runsAsPrinted();
};

void TestReadmeExamples::examplesAreThere()
{
    const QStringList examples = readmeExamples();
    QVERIFY2(examples.contains(QStringLiteral("qev --demo")), qPrintable(examples.join(u'\n')));
    QVERIFY2(examples.filter(QStringLiteral("--mqtt")).size() >= 1,
             qPrintable(examples.join(u'\n')));
}

void TestReadmeExamples::runsAsPrinted_data()
{
    QTest::addColumn<QStringList>("arguments");
    for (const QString &line : readmeExamples())
        QTest::newRow(qPrintable(line)) << line.split(u' ', Qt::SkipEmptyParts).mid(1);
}

void TestReadmeExamples::runsAsPrinted()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.filePath(QString::fromLatin1(name));
        QVERIFY(QDir().mkpath(dir));
        env.insert(QString::fromLatin1(name), dir);
    }
    env.remove(QStringLiteral("QEV_COMM1"));

    // A broker where the example looks for one: this machine's own, or one
    // of the test's on the default port.
    const qsizetype mqtt = arguments.indexOf(QStringLiteral("--mqtt"));
    MqttBroker broker;
    MqttSubscriber subscriber;
    QString station;
    if (mqtt >= 0) {
        QCOMPARE(arguments.value(mqtt + 1), QStringLiteral("mqtt://localhost"));
        if (!portTaken(1883))
            QVERIFY2(broker.startAt(1883), qPrintable(broker.log()));
        QVERIFY(subscriber.subscribe(1883, {QStringLiteral("qev/#")}));
        station = arguments.value(arguments.indexOf(QStringLiteral("--station")) + 1);
    }

    QProcess qev;
    qev.setProcessEnvironment(env);
    qev.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    qev.start(QStringLiteral(QEV_PATH), arguments);
    QVERIFY(qev.waitForStarted(10000));
    const auto stillRunning = [&qev] { return qev.state() == QProcess::Running; };
    const bool window = arguments.contains(QStringLiteral("--demo")) || mqtt >= 0;
    if (!window) {
        // One that does its job and exits: never a refusal (status 2).
        QVERIFY(qev.waitForFinished(30000));
        QVERIFY2(qev.exitCode() != 2,
                 qPrintable(QString::fromLocal8Bit(qev.readAllStandardError())));
        return;
    }

    if (arguments.contains(QStringLiteral("--demo"))) {
        // The simulator's line is linked in the runtime folder once it is up.
        const QDir runtime(env.value(QStringLiteral("XDG_RUNTIME_DIR")));
        QTRY_VERIFY2_WITH_TIMEOUT(
            !runtime.entryList({QStringLiteral("qev-demo-*")}, QDir::Dirs).isEmpty() ||
                !stillRunning(),
            "no demo line", 30000);
        QVERIFY2(stillRunning(), qPrintable(QString::fromLocal8Bit(qev.readAllStandardError())));
    }
    if (mqtt >= 0) {
        const QString status = QStringLiteral("qev/%1/status").arg(station);
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.last(status) == QByteArray("online") || !stillRunning(),
                                 30000);
        QVERIFY2(stillRunning(), qPrintable(QString::fromLocal8Bit(qev.readAllStandardError())));
        // Readings of the instruments, not only the status.
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.count(QStringLiteral("qev/%1/state").arg(station)) > 0,
                                 30000);
    }
    QVERIFY(stillRunning());
    qev.terminate();
    QVERIFY(qev.waitForFinished(30000));
    QCOMPARE(qev.exitStatus(), QProcess::NormalExit);
    QCOMPARE(qev.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestReadmeExamples)
#include "tst_readmeexamples.moc"

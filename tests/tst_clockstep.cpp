// SPDX-License-Identifier: GPL-3.0-or-later
// The wall clock really set back and forward under the line statistics and
// the alarm journal (libfaketime in a child): the stamps stay the wall
// clock's, and each step is told with its size where a reader of them looks.
#include "csvline.h"
#include "faketime.h"
#include "testlocale.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestClockStep : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useLocale(); }
    void stepsOfTheWallClockAreTold();
};

void TestClockStep::stepsOfTheWallClockAreTold()
{
    const QString library = FakeTime::library();
    QVERIFY2(!library.isEmpty(),
             "libfaketime is not installed (scripts/ensure-packages.sh names the package)");
    QTemporaryDir dir;
    const QString stamp = dir.filePath(QStringLiteral("faketime"));
    const QString journal = dir.filePath(QStringLiteral("alarms"));
    QVERIFY(FakeTime::setOffset(stamp, "+0"));

    QProcess child;
    QStringList lines;
    connect(&child, &QProcess::readyReadStandardOutput, this, [&] {
        while (child.canReadLine())
            lines << QString::fromUtf8(child.readLine()).trimmed();
    });
    child.setProcessEnvironment(FakeTime::environment(library, stamp));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(CLOCKSTEPCHILD_PATH), {journal});
    QVERIFY(child.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(lines.contains(QStringLiteral("ready")), 30000);
    const auto look = [&] {
        const qsizetype before = lines.size();
        child.write("look\n");
        QTRY_VERIFY_WITH_TIMEOUT(lines.size() > before, 30000);
    };
    look();
    QVERIFY(FakeTime::setOffset(stamp, "-1h"));
    look();
    QVERIFY(FakeTime::setOffset(stamp, "+23h"));
    look();
    look();
    child.closeWriteChannel();
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);

    // The line topic's statistics list both steps, each with its size.
    QVERIFY(lines.last().startsWith(QLatin1String("line ")));
    const QJsonArray steps = QJsonDocument::fromJson(lines.last().mid(5).toUtf8())
                                 .object()
                                 .value(QStringLiteral("clock_steps"))
                                 .toArray();
    QList<qint64> sizes;
    for (const QJsonValue &s : steps)
        sizes << s.toObject().value(QStringLiteral("step_s")).toInteger();
    QCOMPARE(sizes, (QList<qint64>{-3600, 86400}));

    // The journal's rows keep the wall clock's times, the second an hour
    // before the first, and the row after each step says so.
    QList<QStringList> rows;
    const QStringList files =
        QDir(journal).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        QFile f(QDir(journal).filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> fileLines = f.readAll().split('\n');
        for (qsizetype i = 1; i < fileLines.size(); ++i) {
            if (const auto items = parseCsvLine(QString::fromUtf8(fileLines[i]).trimmed());
                items && items->size() == 12)
                rows << *items;
        }
    }
    QCOMPARE(rows.size(), 4);
    std::sort(rows.begin(), rows.end(),
              [](const QStringList &a, const QStringList &b) { return a[0] < b[0]; });
    // By time: the row written after the hour back, the first, then the two a day on.
    QStringList notes;
    for (const QStringList &r : rows)
        notes << r[9];
    QCOMPARE(notes, (QStringList{QStringLiteral("clock stepped -3600 s"), QString(),
                                 QStringLiteral("clock stepped +86400 s"), QString()}));
}

QTEST_GUILESS_MAIN(TestClockStep)
#include "tst_clockstep.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The program left alone over the module simulator, its log on a small disk
// that fills and then gets room back: the log stops, is told once, and
// resumes on the same file by itself.
#include "alarms/alarmengine.h"
#include "core/apptexts.h"
#include "csvline.h"
#include "logging/logformat.h"
#include "logging/logger.h"
#include "measure/measurementrecord.h"
#include "measure/textforms.h"
#include "modsimprocess.h"
#include "realtime.h"
#include "testlocale.h"
#include "tinydisk.h"
#include "ui/common/elidedlabel.h"
#include "ui/logging/frmlogkolmira.h"
#include "unattendedstation.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Logging at one row a second into path, appended, set up as an operator does.
void startLogging(WindowFixture &w, const QString &path)
{
    w.dialogs.fileAnswers = {path};
    w.ctl<QAction>("mnuLogSetup")->trigger();
    FrmLogKolmira *setup = topLevel<FrmLogKolmira>();
    QVERIFY(setup);
    QTest::mouseClick(control<QRadioButton>(*setup, "optDatafile_1"), Qt::LeftButton);
    QTest::mouseClick(control<QRadioButton>(*setup, "optAppend_0"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(*setup, "cmdSelect"), Qt::LeftButton);
    control<QComboBox>(*setup, "cmbInterval")->setCurrentIndex(6); // "1" second
    QTest::mouseClick(control<QPushButton>(*setup, "cmdExit"), Qt::LeftButton);
}

// The runs of a log file, each the rows after its header; a line that is
// neither a header's nor a whole row goes to stray.
QList<QList<QStringList>> logRuns(const QString &path, QStringList *stray)
{
    QList<QList<QStringList>> runs;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return runs;
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    QStringList ignored;
    if (!stray)
        stray = &ignored;
    if (lines.last().isEmpty())
        lines.removeLast();
    else
        *stray << QStringLiteral("(no line end) ") + lines.takeLast();
    for (const QString &line : lines) {
        const std::optional<QStringList> items = parseCsvLine(line);
        if (items && items->size() == 2 && items->at(0).startsWith(u"Kolmira Science"))
            runs.append(QList<QStringList>());
        else if (items && items->size() == LogColumnCount + 1 && !runs.isEmpty())
            runs.last().append(*items);
        else if (!items || items->size() > 1)
            *stray << line;
    }
    return runs;
}

// Seconds from a to b, across midnight when b is just after it.
int secondsAfter(const QTime &a, const QTime &b)
{
    const int d = a.secsTo(b);
    return d < -12 * 3600 ? d + 24 * 3600 : d;
}

QTime rowTime(const QStringList &row)
{
    return QTime::fromString(row.at(0), longTimeFormat(QLocale()));
}

} // namespace

class TestUnattendedLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useLocale(); } // texts as written here
    void fullDiskThenRoomResumesTheLog();
};

void TestUnattendedLog::fullDiskThenRoomResumesTheLog()
{
    TinyDisk disk;
    if (!disk.mounted())
        QSKIP(TinyDisk::whyNot());
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());
    UnattendedStation s;
    QTRY_COMPARE_WITH_TIMEOUT(s.text("lblTherm1"), QStringLiteral("25"), RealTimeMarginMs);

    const QString tag = AlarmEngine::systemTag(SystemCondition::LogStopped, {});
    QList<AlarmEvent> logStopped;
    QObject::connect(&s.w.monitor.alarms(), &AlarmEngine::transition,
                     [&](const AlarmTransition &t) {
                         if (t.tag == tag)
                             logStopped.append(t.event);
                     });

    // An earlier run fills the log's first page but for a row or two, so
    // that the disk is full a second or two after it has been filled.
    const QString path = disk.filePath(QStringLiteral("tank.log"));
    {
        QByteArray earlier = LogFormat::header(s.w.rec, QDate(2026, 12, 14), path).toUtf8();
        const QByteArray row =
            LogFormat::row(s.w.rec, QTime(23, 0, 0), QStringLiteral("0")).toUtf8();
        while (earlier.size() + row.size() < 4096 - 600)
            earlier += row;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(earlier), earlier.size());
    }
    startLogging(s.w, path);
    QTRY_VERIFY_WITH_TIMEOUT(logRuns(path, nullptr).value(1).size() >= 1, RealTimeMarginMs);

    disk.fill();
    QTRY_COMPARE_WITH_TIMEOUT(logStopped, QList<AlarmEvent>{AlarmEvent::Raised}, RealTimeMarginMs);
    ElidedLabel *watch = s.w.ctl<ElidedLabel>("lblWatch");
    QTRY_VERIFY(watch->text().contains(Logger::retryingNote()));
    QCOMPARE(s.w.panel(4)->text(), AppTexts::LoggingOff);
    QVERIFY2(s.boxes().isEmpty(), qPrintable(s.boxes().join(u'\n')));
    QStringList stray;
    const QList<QStringList> before = logRuns(path, &stray).value(1);
    QVERIFY2(stray.isEmpty(), qPrintable(stray.join(u'\n')));
    QVERIFY(!before.isEmpty());

    // The disk stays full long enough for rows to be missed.
    QTest::qWait(2500);
    const QTime now = QTime::currentTime();
    const QTime freed = now.addMSecs(-now.msec());
    disk.unfill();
    QTRY_COMPARE_WITH_TIMEOUT(s.w.panel(4)->text(), AppTexts::LoggingOn, RealTimeMarginMs);
    QTRY_COMPARE(logStopped, (QList<AlarmEvent>{AlarmEvent::Raised, AlarmEvent::Returned}));
    QVERIFY(watch->text().contains(QStringLiteral("log resumed at ")));
    QTRY_VERIFY_WITH_TIMEOUT(logRuns(path, nullptr).value(2).size() >= 3, RealTimeMarginMs);

    stray.clear();
    const QList<QList<QStringList>> runs = logRuns(path, &stray);
    QVERIFY2(stray.isEmpty(), qPrintable(stray.join(u'\n')));
    // The earlier run, this one up to the full disk, and its resume: the
    // same file, nothing from before written again, nothing written late.
    QCOMPARE(runs.size(), 3);
    QCOMPARE(runs[1].mid(0, before.size()), before);
    const QTime lastBefore = rowTime(runs[1].last());
    for (const QStringList &row : runs[2]) {
        QVERIFY2(secondsAfter(freed, rowTime(row)) >= 0, qPrintable(row.join(u',')));
        QVERIFY(secondsAfter(lastBefore, rowTime(row)) > 0);
    }
    for (qsizetype i = 1; i < runs[2].size(); ++i)
        QVERIFY(secondsAfter(rowTime(runs[2][i - 1]), rowTime(runs[2][i])) >= 0);
    QVERIFY(s.boxes().isEmpty());
    QCOMPARE(logStopped.size(), 2);
}

QTEST_MAIN(TestUnattendedLog)
#include "tst_unattendedlog.moc"

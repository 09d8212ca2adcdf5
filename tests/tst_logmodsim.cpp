// SPDX-License-Identifier: GPL-3.0-or-later
// The real window logging what it polls from the module simulator: set up as
// the operator does, real timers, the file read back as CSV.
#include "controls.h"
#include "csvline.h"
#include "modsimprocess.h"
#include "realtime.h"
#include "testlocale.h"
#include "ui/logging/frmlogkolmira.h"
#include "ui/widgets/twostatebutton.h"
#include "windowfixture.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

class TestLogModsim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useLocale(); } // read-outs and reasons as written here
    void rowsHoldWhatThePollRead();
};

void TestLogModsim::rowsHoldWhatThePollRead()
{
    ModsimProcess sim(1);
    QVERIFY(sim.start());
    QVERIFY(sim.setKnownValues());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tank.log"));
    WindowFixture f{QStringLiteral(PROGRAM_FOLDER), WindowFixture::StartNow,
                    WindowFixture::RealPort};
    f.dialogs.fileAnswers = {path};
    for (const char *name : {"cwbFlow", "cwbPh", "cwbTherm"})
        f.ctl<TwoStateButton>(name)->setValue(true);
    // The first reading in, so every row holds readings.
    QTRY_COMPARE_WITH_TIMEOUT(f.ctl<QLabel>("liters")->text(), QStringLiteral("0.14"),
                              RealTimeMarginMs);

    f.ctl<QAction>("mnuLogSetup")->trigger();
    FrmLogKolmira *setup = topLevel<FrmLogKolmira>();
    QVERIFY(setup);
    QTest::mouseClick(control<QRadioButton>(*setup, "optDatafile_1"), Qt::LeftButton);
    QTest::mouseClick(control<QRadioButton>(*setup, "optAppend_1"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(*setup, "cmdSelect"), Qt::LeftButton);
    control<QComboBox>(*setup, "cmbInterval")->setCurrentIndex(6); // "1" second
    QTest::mouseClick(control<QPushButton>(*setup, "cmdExit"), Qt::LeftButton);
    QVERIFY(!setup->isVisible());

    // Every row is on the disk when its tick ends, so the file can be read
    // while logging goes on.
    const auto lineCount = [&path] {
        QFile log(path);
        return log.open(QIODevice::ReadOnly) ? log.readAll().count('\n') : 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(lineCount() >= 12 + 3, 20000);
    f.ctl<QAction>("mnuStop")->trigger();
    QVERIFY(f.dialogs.messages.isEmpty());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QVERIFY(lines.size() > 12);
    int rows = 0;
    for (qsizetype i = 12; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.isEmpty())
            continue; // after the last line end
        QVERIFY(line.endsWith('\r'));
        line.chop(1);
        const auto fields = parseCsvLine(QString::fromUtf8(line));
        QVERIFY2(fields && fields->size() == 9, line.constData());
        ++rows;
        // What the conversions make of the fixed module values.
        QCOMPARE(fields->at(1), QStringLiteral("25"));
        QCOMPARE(fields->at(2), QStringLiteral("18.5"));
        QCOMPARE(fields->at(3), QStringLiteral("21.25"));
        QCOMPARE(fields->at(4), QStringLiteral("2800"));
        QCOMPARE(fields->at(6), QStringLiteral("1000"));
        QCOMPARE(fields->at(7), QStringLiteral("8.7"));
        bool ok = false;
        QVERIFY(fields->at(5).toDouble(&ok) > 7 && ok);
        QVERIFY(fields->at(8).toDouble(&ok) >= 0.14 && ok);
    }
    QVERIFY(rows >= 3);
}

QTEST_MAIN(TestLogModsim)
#include "tst_logmodsim.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The history window: an electrode's records with their changes against the
// limits, in German, and the certificate of the one selected.
#include "calibration/calibrationhistory.h"
#include "calrecords.h"
#include "pdftext.h"
#include "scripteddialogs.h"
#include "settings/settings.h"
#include "tempsettings.h"
#include "testlocale.h"
#include "ui/calibration/historywindow.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

const QLocale German(QLocale::German, QLocale::Germany);

} // namespace

class TestCalHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void historyWindowInGerman();
};

void TestCalHistoryWindow::historyWindowInGerman()
{
    useLocale(German);
    TempSettings temp;
    const QString file = temp.dir.filePath(QStringLiteral("window.jsonl"));
    CalibrationHistory history(file);
    // SN-7: slope 96.0, then 99.0 (3.0: at the limit), then 92.9 (6.1:
    // beyond); the offset 5.0 mV, then 20.1 (15.1: beyond).
    const std::pair<double, double> sn7[] = {{96.0, 5.0}, {99.0, 20.1}, {92.9, 20.0}};
    int n = 0;
    for (const auto &[slope, offset] : sn7) {
        CalibrationRecord r = sampleRecord(1);
        r.time = r.time.addDays(n++);
        r.slopePercent = slope;
        r.electrodeOffsetMv = offset;
        QCOMPARE(history.append(r), std::nullopt);
        CalibrationRecord other = sampleRecord(0); // SN-8 between them
        other.time = r.time.addSecs(60);
        QCOMPARE(history.append(other), std::nullopt);
    }
    ScriptedDialogs dialogs;
    HistoryWindow w(history, dialogs, QStringLiteral("SN-7"));
    w.show();
    auto *table = w.findChild<QTableView *>(QStringLiteral("tblHistory"));
    QVERIFY(table);
    QAbstractItemModel *m = table->model();
    QCOMPARE(m->rowCount(), 3);
    const auto cell = [m](int row, int column) { return m->index(row, column).data().toString(); };
    QCOMPARE(cell(0, HistoryModel::Slope), QStringLiteral("96,0"));
    QCOMPARE(cell(0, HistoryModel::DeltaSlope), QString());
    QCOMPARE(cell(1, HistoryModel::DeltaSlope), QStringLiteral("+3,0"));
    QCOMPARE(cell(1, HistoryModel::DeltaOffset), QStringLiteral("! +15,1"));
    QCOMPARE(cell(2, HistoryModel::DeltaSlope), QStringLiteral("! -6,1"));
    QCOMPARE(cell(2, HistoryModel::DeltaOffset), QStringLiteral("-0,1"));
    QCOMPARE(cell(2, HistoryModel::AsFound), QStringLiteral("+0,083"));
    const QDateTime first = sampleRecord(1).time.toLocalTime();
    QCOMPARE(cell(0, HistoryModel::Time), first.date().toString(QStringLiteral("dd.MM.yyyy ")) +
                                              first.time().toString(QStringLiteral("HH:mm:ss")));
    // A limit the operator sets holds at once, and for the next opening.
    w.findChild<QDoubleSpinBox *>(QStringLiteral("spnDeltaSlope"))->setValue(2.5);
    QCOMPARE(cell(1, HistoryModel::DeltaSlope), QStringLiteral("! +3,0"));
    QCOMPARE(Settings().value(SettingKeys::DeltaSlopePercent).toDouble(), 2.5);
    // All electrodes.
    w.findChild<QComboBox *>(QStringLiteral("cboElectrode"))->setCurrentIndex(0);
    QCOMPARE(m->rowCount(), 6);
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblChain"))->text(),
             file + QStringLiteral(": 6 records, the chain intact."));

    // The certificate of the selected record.
    const QString pdf = temp.dir.filePath(QStringLiteral("selected.pdf"));
    dialogs.saveAnswers << pdf;
    table->selectRow(2);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("cmdCertificate")), Qt::LeftButton);
    QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.recorded()));
    const QString text = squeezed(pdfText(pdf));
    QVERIFY2(text.contains(QStringLiteral("Slope 99,0 %")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("+20,1 mV at the electrode")), qPrintable(text));
}

QTEST_MAIN(TestCalHistoryWindow)
#include "tst_calhistorywindow.moc"

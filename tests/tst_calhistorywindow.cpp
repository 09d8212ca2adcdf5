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
#include <qcustomplot.h>

namespace {

// Fills a history file with made-up records, opens the window on it and reads back what a user
// would see: table cells, labels, plot graphs and the text of the PDF it saves. Each test builds
// its own file and window and follows the same path, from append() through the window to the
// certificate. The window is driven through its child widgets, found by object name, while a
// scripted dialog object supplies the file name to save under. The expected numbers follow by hand
// from the slopes and offsets put into the records.
const QLocale German(QLocale::German, QLocale::Germany);

} // namespace

class TestCalHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void historyWindowInGerman();
    void projectionAndUsageInTheWindowAndOnTheCertificate();
};

void TestCalHistoryWindow::historyWindowInGerman()
{
    // The decimal commas and day.month.year dates expected below rest on this; the words around
    // them stay English.
    useLocale(German);
    TempSettings temp;
    const QString file = temp.dir.filePath(QStringLiteral("window.jsonl"));
    CalibrationHistory history(file);
    // SN-7: slope 96.0, then 99.0 (3.0: at the limit), then 92.9 (6.1:
    // beyond); the offset 5.0 mV, then 20.1 (15.1: beyond).
    const std::pair<double, double> sn7[] = {{96.0, 5.0}, {99.0, 20.1}, {92.9, 20.0}};
    // Days since the first record: the SN-7 records lie a day apart, each with an SN-8 record 60
    // seconds behind it. The file thus alternates SN-7, SN-8, SN-7 and so on, which the row
    // numbers below depend on.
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
    // The first record has none before it to differ from. The next one changes by 99.0 - 96.0 =
    // +3.0, taken from the SN-7 record before it and not from the SN-8 one that lies between them
    // in the file.
    QCOMPARE(cell(0, HistoryModel::DeltaSlope), QString());
    QCOMPARE(cell(1, HistoryModel::DeltaSlope), QStringLiteral("+3,0"));
    QCOMPARE(cell(1, HistoryModel::DeltaOffset), QStringLiteral("! +15,1"));
    QCOMPARE(cell(2, HistoryModel::DeltaSlope), QStringLiteral("! -6,1"));
    QCOMPARE(cell(2, HistoryModel::DeltaOffset), QStringLiteral("-0,1"));
    QCOMPARE(cell(2, HistoryModel::AsFound), QStringLiteral("+0,083"));
    // The table shows local time, so the expected text is built from the converted time and does
    // not depend on the zone the test runs in.
    const QDateTime first = sampleRecord(1).time.toLocalTime();
    QCOMPARE(cell(0, HistoryModel::Time), first.date().toString(QStringLiteral("dd.MM.yyyy ")) +
                                              first.time().toString(QStringLiteral("HH:mm:ss")));
    // A limit the operator sets holds at once, and for the next opening.
    w.findChild<QDoubleSpinBox *>(QStringLiteral("spnDeltaSlope"))->setValue(2.5);
    // The same change of 3.0 that was unmarked before now lies beyond 2.5; setting the spin box
    // alone has to mark the row anew.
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
    // Rows now count over both electrodes: 0 and 1 are the first SN-7 and SN-8 records, so row 2
    // is the second SN-7 one, with slope 99.0 and offset +20.1. Under SN-7 alone the same row was
    // the third, with 92.9.
    table->selectRow(2);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("cmdCertificate")), Qt::LeftButton);
    QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.recorded()));
    const QString text = squeezed(pdfText(pdf));
    QVERIFY2(text.contains(QStringLiteral("Slope 99,0 %")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("+20,1 mV at the electrode")), qPrintable(text));
}

void TestCalHistoryWindow::projectionAndUsageInTheWindowAndOnTheCertificate()
{
    useLocale(German);
    TempSettings temp;
    CalibrationHistory history(temp.dir.filePath(QStringLiteral("life.jsonl")));
    // SN-5 weekly from 2 March: the slope 99 % down 0.7 a week (90 % on
    // day 90, 31 May; 85 % on day 140, 20 July), the offset up 1 mV a week
    // (30 mV on day 210, 28 September).
    const QDateTime first(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    for (int week = 0; week < 5; ++week) {
        CalibrationRecord r = sampleRecord(1);
        r.electrode = QStringLiteral("SN-5");
        r.time = first.addDays(7 * week);
        r.slopePercent = 99 - 0.7 * week;
        r.electrodeOffsetMv = week;
        QCOMPARE(history.append(r), std::nullopt);
    }
    CalibrationRecord once = sampleRecord(0); // SN-8
    QCOMPARE(history.append(once), std::nullopt);
    ScriptedDialogs dialogs;
    // The times are in seconds: 7200 shows as 2,0 h, 1800 as 0,5 h and 360 as 0,1 h. The highest
    // temperature, 41.26, is rounded to 41,3.
    const ElectrodeUsage usage{7200, 1800, 0, 360, 41.26, 5};
    // The window gets its usage figures by electrode through this function, which has none for
    // SN-8, as the check further down needs. It captures usage by reference, so usage is declared
    // before the window and outlives it.
    HistoryWindow w(history, dialogs, QStringLiteral("SN-5"), nullptr, [&](const QString &e) {
        return e == QLatin1String("SN-5") ? std::optional(usage) : std::nullopt;
    });
    w.show();
    auto *life = w.findChild<QLabel *>(QStringLiteral("lblLife"));
    QVERIFY(life);
    const QString said = life->text();
    for (const QString &e :
         {QStringLiteral("Projected to reach the slope warning limit around 31.05.2026 and the "
                         "slope failure limit around 20.07.2026, confidence good (from 5 "
                         "calibrations over 4 weeks, r = -1,00)"),
          QStringLiteral("Projected to reach the offset warning limit around 28.09.2026"),
          QStringLiteral("Usage: 2,0 h in service, 0,5 h above pH 10, 0,0 h below pH 3, 0,1 h "
                         "above 40 °C, highest 41,3 °C, 5 calibrations")})
        QVERIFY2(said.contains(e), qPrintable(said));

    // Drawn dashed from the first calibration, with the limits it heads for.
    auto *plot = w.findChild<QCustomPlot *>();
    QVERIFY(plot);
    const auto graph = [plot](const char *name) -> QCPGraph * {
        for (int i = 0; i < plot->graphCount(); ++i)
            if (plot->graph(i)->name() == QLatin1String(name))
                return plot->graph(i);
        return nullptr;
    };
    QCPGraph *slope = graph("Slope projected");
    QVERIFY(slope);
    QCOMPARE(slope->pen().style(), Qt::DashLine);
    QCOMPARE(slope->dataCount(), 2);
    QCOMPARE(slope->data()->at(0)->key, double(first.toSecsSinceEpoch()));
    QVERIFY(std::abs(slope->data()->at(0)->value - 99) < 1e-9);
    // On to the failure date at least, where the line is at 85 %.
    const QCPGraphData *end = slope->data()->at(1);
    QVERIFY(end->key >= double(first.addDays(140).toSecsSinceEpoch()) - 1);
    const double days = (end->key - double(first.toSecsSinceEpoch())) / 86400.0;
    // 0.7 a week is 0.1 a day, so day 140 gives 99 - 14 = 85. The day is taken from the line's
    // last point, so the check holds however far past the failure date the line is drawn.
    QVERIFY(std::abs(end->value - (99 - 0.1 * days)) < 1e-6);
    // The limits it heads for, across the plot at their heights.
    for (const auto &[name, height] :
         {std::pair{"Slope warning limit", 90.0}, std::pair{"Slope failure limit", 85.0},
          std::pair{"Offset warning limit", 30.0}, std::pair{"Offset failure limit", 60.0}}) {
        QCPGraph *limit = graph(name);
        QVERIFY2(limit && limit->dataCount() == 2, name);
        QCOMPARE(limit->data()->at(0)->value, height);
        QCOMPARE(limit->data()->at(1)->value, height);
        QCOMPARE(limit->data()->at(1)->key, end->key);
    }
    // All electrodes at once: no projection.
    w.findChild<QComboBox *>(QStringLiteral("cboElectrode"))->setCurrentIndex(0);
    // The graphs are looked up by name again and have to be in the plot still: they lose their
    // points but are not removed.
    QVERIFY(graph("Slope projected")->data()->isEmpty());
    QVERIFY(graph("Slope warning limit")->data()->isEmpty());
    // SN-8, once: no projection, and why.
    w.findChild<QComboBox *>(QStringLiteral("cboElectrode"))
        ->setCurrentText(QStringLiteral("SN-8"));
    QVERIFY2(life->text().startsWith(QStringLiteral("No projection: it takes 3 calibrations")),
             qPrintable(life->text()));
    QVERIFY(life->text().contains(QStringLiteral("Usage: not counted yet")));

    // The certificate of the third calibration: the projection as it stood then.
    w.findChild<QComboBox *>(QStringLiteral("cboElectrode"))
        ->setCurrentText(QStringLiteral("SN-5"));
    auto *table = w.findChild<QTableView *>(QStringLiteral("tblHistory"));
    const QString pdf = temp.dir.filePath(QStringLiteral("life.pdf"));
    dialogs.saveAnswers << pdf;
    // Row 2 is SN-5's third record, two weeks in, so only the slopes 99, 98.3 and 97.6 count. They
    // lie on the same line as all five, which keeps the date at 31.05.2026, while the confidence
    // drops from good to reasonable.
    table->selectRow(2);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("cmdCertificate")), Qt::LeftButton);
    QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.recorded()));
    const QString text = squeezed(pdfText(pdf));
    for (const QString &e :
         {QStringLiteral("projected to reach the slope warning limit around 31.05.2026"),
          QStringLiteral("confidence reasonable (from 3 calibrations over 2 weeks, r = -1,00)"),
          QStringLiteral("Usage to date 2,0 h in service")})
        QVERIFY2(text.contains(e, Qt::CaseInsensitive), qPrintable(e + u'\n' + text));
}

QTEST_MAIN(TestCalHistoryWindow)
#include "tst_calhistorywindow.moc"

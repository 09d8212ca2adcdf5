// SPDX-License-Identifier: GPL-3.0-or-later
// Every quantity in the table reaches everything that shows, stores or sends
// it: the log's header and rows and the review reading them back, the review's
// traces and table, the trend table, the topics and the state message, Home
// Assistant's configs, and the main window's read-outs and bars.
#include "alarms/alarmdefinitions.h"
#include "core/apptexts.h"
#include "logparsing.h"
#include "measure/conversions.h"
#include "measure/monitormodel.h"
#include "measure/quantities.h"
#include "measure/trendcsv.h"
#include "publish/topics.h"
#include "review/tracetexts.h"
#include "ui/main/frmmain.h"
#include "ui/main/frmmainlayout.h"
#include "ui/widgets/slidercore.h"

#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSet>
#include <QTest>

namespace {

// A value of its own for each quantity, so a column mixed up with another shows.
double valueOf(Quantity q)
{
    return 10 + static_cast<int>(q) + 0.25;
}

QStringList csvTitles(const QByteArray &csv)
{
    return QString::fromLatin1(csv.left(csv.indexOf('\n'))).split(u',');
}

} // namespace

class TestQuantities : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void everyConsumerHasIt_data();
    void everyConsumerHasIt();
    void alarmKeys();
    void flowDeadbandsAreOneFlow();
};

void TestQuantities::alarmKeys()
{
    // Alarm tags are stored, journalled and published: a quantity's limits
    // go by its topic key, but for a total, whose limits are on its growth
    // and must not pass for limits on the litres themselves.
    QSet<QString> keys;
    for (const QuantitySpec &q : Quantities) {
        QVERIFY(q.alarmKey && *q.alarmKey && q.alarmName && *q.alarmName);
        if (!q.alarmable) {
            QVERIFY(!q.alarmOnHourlyRate);
            QCOMPARE(AlarmNames::quantityFromKey(QString::fromLatin1(q.alarmKey)), std::nullopt);
            continue;
        }
        const QString key = QString::fromLatin1(q.alarmKey);
        QVERIFY2(!keys.contains(key), q.alarmKey);
        keys.insert(key);
        QCOMPARE(key == QLatin1String(q.topicKey), !q.alarmOnHourlyRate);
        QCOMPARE(AlarmNames::quantityFromKey(key), std::optional<Quantity>(q.quantity));
        QVERIFY(q.defaultDeadband > 0);
    }
    QVERIFY(quantitySpec(Quantity::TotalLiters).alarmOnHourlyRate);
    QCOMPARE(AlarmNames::quantityFromKey(QStringLiteral("total_l")), std::nullopt);
}

void TestQuantities::flowDeadbandsAreOneFlow()
{
    // A limit on the frequency and one on the flow, each with its default
    // deadband, return at the same flow: the frequency's band is the flow's
    // band in pulses.
    MeasurementRecord r;
    CalcFlow(r, defaultDeadband(Quantity::FlowHz));
    QCOMPARE(r.LitersPerMin, defaultDeadband(Quantity::FlowLpm));
    QVERIFY(defaultDeadband(Quantity::FlowLpm) > 0);
}

void TestQuantities::everyConsumerHasIt_data()
{
    QTest::addColumn<int>("index");
    for (const QuantitySpec &q : Quantities)
        QTest::newRow(q.topicKey) << static_cast<int>(q.quantity);
}

void TestQuantities::everyConsumerHasIt()
{
    QFETCH(int, index);
    const QuantitySpec &spec = Quantities[std::size_t(index)];
    const Quantity q = spec.quantity;
    const double value = valueOf(q);
    MeasurementRecord record;
    for (const QuantitySpec &s : Quantities)
        record.*s.field = valueOf(s.quantity);

    if (spec.logColumn != QuantityTable::NotLogged) {
        const auto column = static_cast<LogColumn>(spec.logColumn);
        // The header's column line names it in its place.
        const QString head = LogFormat::header(record, QDate(2026, 12, 15), QStringLiteral("f"));
        const QStringList lines = head.split(QStringLiteral("\r\n"));
        const QString titles = lines.at(lines.size() - 3);
        QCOMPARE(
            titles.mid(1, titles.size() - 2).split(QStringLiteral(", ")).at(spec.logColumn + 1),
            QString::fromLatin1(spec.logTitle));
        // A row carries it, and the review reads it back from its column.
        const QByteArray file =
            head.toLocal8Bit() +
            LogFormat::row(record, QTime(12, 0, 0), numberToText(record.TotalLiters)).toLocal8Bit();
        const Parsed p = parse(file);
        QCOMPARE(p.columns->rowCount(), std::size_t(1));
        QCOMPARE(floatValue(p.columns->value(column, 0)), value);
        // The review's trace and its table.
        QCOMPARE(AppTexts::ReviewTraceNames.at(spec.logColumn), QString::fromUtf8(spec.reviewName));
        QCOMPARE(AppTexts::ReviewTraceUnits.at(spec.logColumn), QString::fromUtf8(spec.reviewUnit));
        const QByteArray table = reviewCsv(*p.columns, p.columns->firstTime(),
                                           p.columns->lastTime(), std::vector<LogColumn>{column});
        QCOMPARE(csvTitles(table), (QStringList{"time", QString::fromLatin1(spec.reviewCsvTitle)}));
        QVERIFY2(table.endsWith(',' + numberToText(value, QLocale::c()).toLatin1() + '\n'),
                 table.constData());
    }

    if (spec.trendCsvTitle) {
        const TrendSeries one{{1.8e9, 1}};
        QVERIFY(
            csvTitles(trendCsv(one, one, one)).contains(QString::fromLatin1(spec.trendCsvTitle)));
    }

    // Its own topic, its key in the state message, its discovery config.
    const QString topic = Topics::quantityTopic(QStringLiteral("st"), q);
    QCOMPARE(topic, QStringLiteral("qev/st/") + QString::fromLatin1(spec.topicKey));
    CycleReadings cycle;
    cycle[q] = value;
    const QJsonObject state = QJsonDocument::fromJson(Topics::stateJson(cycle)).object();
    QCOMPARE(state.value(QString::fromLatin1(spec.topicKey)).toDouble(), value);
    int configs = 0;
    for (const Topics::Message &m : Topics::discoveryConfigs(QStringLiteral("st"))) {
        const QJsonObject config = QJsonDocument::fromJson(m.payload).object();
        if (config.value(QStringLiteral("state_topic")).toString() != topic)
            continue;
        ++configs;
        QCOMPARE(config.value(QStringLiteral("name")).toString(),
                 QString::fromLatin1(spec.dashboardName));
        QCOMPARE(config.value(QStringLiteral("unit_of_measurement")).toString(),
                 QString::fromUtf8(spec.unit));
    }
    QCOMPARE(configs, 1);

    // The main window: its read-out in its captioned frame, and its bar.
    frmMain window(QStringLiteral(PROGRAM_FOLDER));
    MeasurementRecord windowRecord;
    MonitorModel model(windowRecord);
    window.bind(model);
    const auto *layout =
        std::find_if(std::begin(FrmMainLayout::Readouts), std::end(FrmMainLayout::Readouts),
                     [&](const auto &r) { return r.readout == spec.readout; });
    QVERIFY(layout != std::end(FrmMainLayout::Readouts));
    auto *frame = window.findChild<QGroupBox *>(QString::fromLatin1(layout->frame));
    QVERIFY(frame);
    QCOMPARE(frame->title(), QString::fromLatin1(spec.readoutCaption));
    model.setReadout(spec.readout, QStringLiteral("12.34"));
    auto *label = frame->findChild<QLabel *>(QString::fromLatin1(layout->label));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("12.34"));
    if (spec.hasBar) {
        const auto *bar =
            std::find_if(std::begin(FrmMainLayout::Bars), std::end(FrmMainLayout::Bars),
                         [&](const auto &b) { return b.bar == spec.bar; });
        QVERIFY(bar != std::end(FrmMainLayout::Bars));
        auto *slide = window.findChild<SliderCore *>(QString::fromLatin1(bar->name));
        QVERIFY(slide);
        QCOMPARE(slide->caption(), QString::fromLatin1(spec.barCaption));
        model.setBar(spec.bar, 1.5);
        QCOMPARE(slide->value(), 1.5);
    }
}

QTEST_MAIN(TestQuantities)
#include "tst_quantities.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// What is written once in the core and read back everywhere: the names of
// the alarms' and the line's values, and the UTC time form.
#include "alarms/alarmdefinitions.h"
#include "alarms/alarmengine.h"
#include "calibration/electrodelimits.h"
#include "core/enumnames.h"
#include "core/utctime.h"
#include "link/linestate.h"

#include <QTest>
#include <QTimeZone>

// Checks the texts that values are written as and read back from, in three groups: enum names,
// line state texts and UTC times. The name and time tests are driven by data rows, in which a
// special value stands for refused input: an empty text for names, -1 for times. A name goes
// through both directions in one pass, from text to value and back to text, so a row also shows
// which spelling is written. None of the tests depends on another or shares state with it.
class TestCoreNames : public QObject
{
    Q_OBJECT
private slots:
    void namesReadBack_data();
    void namesReadBack();
    void tableReadsInTheCaseAsked();
    void lineStateTexts();
    void utcForms_data();
    void utcForms();
    void utcTextReadBack_data();
    void utcTextReadBack();
};

void TestCoreNames::namesReadBack_data()
{
    // What a file, a setting or a hand-written definition says, and whether
    // it is taken: limits and priorities in any case, the rest exactly.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readAs"); // the name written for it; empty: refused
    QTest::newRow("limit") << "limit"
                           << "HH"
                           << "HH";
    QTest::newRow("limit lower case") << "limit"
                                      << "ll"
                                      << "LL";
    // An empty last column means that the text has to be refused.
    QTest::newRow("limit unknown") << "limit"
                                   << "HHH" << QString();
    QTest::newRow("priority") << "priority"
                              << "medium"
                              << "medium";
    // Read in any case but written in one: "High" goes in and "high" comes out.
    QTest::newRow("priority capitalised") << "priority"
                                          << "High"
                                          << "high";
    QTest::newRow("condition") << "condition"
                               << "line_lost"
                               << "line_lost";
    QTest::newRow("condition upper case") << "condition"
                                          << "LINE_LOST" << QString();
    QTest::newRow("state") << "state"
                           << "returned unacknowledged"
                           << "returned unacknowledged";
    QTest::newRow("state capitalised") << "state"
                                       << "Shelved" << QString();
    QTest::newRow("event") << "event"
                           << "definition changed"
                           << "definition changed";
    QTest::newRow("event upper case") << "event"
                                      << "RAISED" << QString();
    QTest::newRow("verdict") << "verdict"
                             << "warn"
                             << "warn";
    QTest::newRow("verdict upper case") << "verdict"
                                        << "PASS" << QString();
}

// Picks the pair of functions by the kind column, reads the text into a value and writes that
// value's name. A refused text leaves the result unset.
void TestCoreNames::namesReadBack()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, readAs);
    using namespace AlarmNames;
    std::optional<QString> got;
    if (kind == u"limit") {
        if (const auto v = limitFromName(text))
            got = limitName(*v);
    } else if (kind == u"priority") {
        if (const auto v = priorityFromName(text))
            got = priorityName(*v);
    } else if (kind == u"condition") {
        if (const auto v = conditionFromName(text))
            got = conditionName(*v);
    } else if (kind == u"state") {
        if (const auto v = stateFromName(text))
            got = stateName(*v);
    } else if (kind == u"event") {
        if (const auto v = eventFromName(text))
            got = eventName(*v);
    } else if (const auto v = verdictFromText(text)) {
        // Reached by any kind not named above, so a misspelt kind in a new row would be tested as
        // a verdict.
        got = verdictText(*v);
    }
    // An unset result becomes an empty string here, which is what the refused rows expect.
    QCOMPARE(got.value_or(QString()), readAs);
}

void TestCoreNames::tableReadsInTheCaseAsked()
{
    // A local enum tests the table by itself, apart from the names the program uses.
    enum class Colour
    {
        Red,
        Green,
        // Left out of the table on purpose, to see what a value without a name gives.
        Unnamed
    };
    constexpr auto names = enumNames<Colour>({{Colour::Red, "red"}, {Colour::Green, "Green"}});
    QCOMPARE(names.nameOf(Colour::Green), QStringLiteral("Green"));
    // A value missing from the table gives an empty string.
    QCOMPARE(names.nameOf(Colour::Unnamed), QString());
    QCOMPARE(names.valueOf(u"green", Qt::CaseInsensitive), std::optional(Colour::Green));
    // The table holds "Green", so "green" matches only when case is ignored, as on the line
    // before.
    QCOMPARE(names.valueOf(u"green", Qt::CaseSensitive), std::nullopt);
    QCOMPARE(names.valueOf(u"red", Qt::CaseSensitive), std::optional(Colour::Red));
    // Empty text finds nothing, so the empty name that Unnamed gives does not read back as a
    // value.
    QCOMPARE(names.valueOf(u"", Qt::CaseInsensitive), std::nullopt);
}

void TestCoreNames::lineStateTexts()
{
    // The statistics' keys are short; the Line window says more.
    QCOMPARE(lineStateName(LineState::SwitchingSpeed), QStringLiteral("switching"));
    QCOMPARE(lineStateText(LineState::SwitchingSpeed), QStringLiteral("switching speed"));
    QCOMPARE(lineStateName(LineState::Lost), QStringLiteral("lost"));
    QCOMPARE(lineStateText(LineState::Lost), QStringLiteral("lost: the device went away"));
    // For these three states the short key and the window's text are the same.
    for (LineState s : {LineState::Closed, LineState::Opening, LineState::Open})
        QCOMPARE(lineStateText(s), lineStateName(s));
}

void TestCoreNames::utcForms_data()
{
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("milliseconds");
    QTest::addColumn<QString>("seconds");
    const QDate d(2027, 1, 3);
    // The 7 ms are padded to .007 in the long form and dropped in the short one.
    QTest::newRow("utc") << QDateTime(d, QTime(15, 4, 5, 7), QTimeZone::utc())
                         << "2027-01-03T15:04:05.007Z"
                         << "2027-01-03T15:04:05Z";
    // A zone that is UTC is still written with Z, not +00:00.
    QTest::newRow("zone utc") << QDateTime(d, QTime(15, 4, 5, 120), QTimeZone("UTC"))
                              << "2027-01-03T15:04:05.120Z"
                              << "2027-01-03T15:04:05Z";
    // The zone is 3600 s ahead of UTC, so 00:30 on 3 January is 23:30 on 2 January; the date has
    // to move with the hour.
    QTest::newRow("an hour east, over midnight")
        << QDateTime(d, QTime(0, 30), QTimeZone(3600)) << "2027-01-02T23:30:00.000Z"
        << "2027-01-02T23:30:00Z";
    // An invalid time gives empty text in both forms.
    QTest::newRow("invalid") << QDateTime() << QString() << QString();
}

void TestCoreNames::utcForms()
{
    QFETCH(QDateTime, at);
    QFETCH(QString, milliseconds);
    QFETCH(QString, seconds);
    // Without a second argument the form is the one with milliseconds.
    QCOMPARE(utcText(at), milliseconds);
    QCOMPARE(utcText(at, UtcForm::Seconds), seconds);
}

void TestCoreNames::utcTextReadBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("msecs"); // since the epoch; -1: not a time
    // The common instant of the valid rows, worked out by Qt and not typed in as a number.
    const qint64 at =
        QDateTime(QDate(2027, 1, 3), QTime(15, 4, 5), QTimeZone::utc()).toMSecsSinceEpoch();
    // The fraction has to survive reading: .250 is 250 ms after the common instant.
    QTest::newRow("milliseconds") << "2027-01-03T15:04:05.250Z" << at + 250;
    QTest::newRow("seconds") << "2027-01-03T15:04:05Z" << at;
    // 16:04:05 at one hour ahead is 15:04:05 UTC, so the offset row expects the same instant as
    // the plain one.
    QTest::newRow("offset") << "2027-01-03T16:04:05.000+01:00" << at;
    QTest::newRow("empty") << "" << qint64(-1);
    QTest::newRow("not a time") << "yesterday" << qint64(-1);
}

void TestCoreNames::utcTextReadBack()
{
    QFETCH(QString, text);
    QFETCH(qint64, msecs);
    const QDateTime got = fromUtcText(text);
    // A negative count marks text that must not read as a time. The test ends there, as an invalid
    // result has no instant to compare.
    if (msecs < 0) {
        QVERIFY(!got.isValid());
        return;
    }
    QVERIFY(got.isValid());
    QCOMPARE(got.toMSecsSinceEpoch(), msecs);
    // Equal milliseconds say nothing about the zone, so it is checked apart: even the row written
    // with +01:00 has to come back as UTC.
    QCOMPARE(got.timeSpec(), Qt::UTC);
}

QTEST_GUILESS_MAIN(TestCoreNames)
#include "tst_corenames.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The stored calibration: what the window loads and saves, in the operator's
// locale, and what start-up takes from it.
#include "calwindowfixture.h"
#include "fakeserialcomm.h"
#include "measure/polling.h"
#include "syncwait.h"
#include "tempsettings.h"

#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

namespace {

using Stored = QMap<QString, QString>;
using Fixture = CalWindowFixture<FakeSerialComm>;

// A missing field gives a text that no test expects, so the comparison fails with a readable
// message instead of the test crashing on a null pointer.
QString fieldText(const Fixture &f, const char *name)
{
    const auto *field = f.child<QLineEdit>(name);
    return field ? field->text() : QStringLiteral("<missing>");
}

// Replaces the field's text key by key, so that the window sees each text in between as it would
// from an operator. The last check catches keys the field refused. A failure leaves only this
// helper: the test is marked as failed but its next lines still run.
void type(const Fixture &f, const char *name, const QString &text)
{
    QLineEdit *field = f.child<QLineEdit>(name);
    QVERIFY(field);
    field->selectAll();
    QTest::keyClicks(field, text);
    QCOMPARE(field->text(), text);
}

// Only presses the button. Whether the Save worked is left to the caller, because one test needs
// it to fail.
void save(const Fixture &f)
{
    QPushButton *button = f.child<QPushButton>("Command1");
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Reads past the store's own functions, so a test sees the text as it was written and not as the
// store would interpret it. A key that is not there gives an empty string.
QString storedRaw(const QString &key)
{
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, CalibrationStore::Organization,
                CalibrationStore::Application);
    return s.value(CalibrationStore::Section + u'/' + key).toString();
}

// Puts in texts that the window might never write itself. The QSettings object is destroyed on
// return, which writes its changes out, so a fixture created afterwards finds them. Keys left out
// of the map stay absent.
void storeRaw(const Stored &values)
{
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, CalibrationStore::Organization,
                CalibrationStore::Application);
    for (auto it = values.begin(); it != values.end(); ++it)
        s.setValue(CalibrationStore::Section + u'/' + it.key(), it.value());
}

} // namespace

// Each test prepares a settings store of its own, lets the window or start-up read it, and
// compares three views of the calibration: the text in the fields, the numbers in the record and
// the raw text in the store. The default locale decides how numbers and dates are written, so a
// test that changes it does so before it opens the window. Saves are checked through a second
// fixture with a fresh record.
class TestCalStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void nothingStored_data();
    void nothingStored();
    void saveThenReopen_data();
    void saveThenReopen();
    void serialNumberStoredExactly_data();
    void serialNumberStoredExactly();
    void nonNumberKeepsLastNumber();
    void extremeValuesAccepted_data();
    void extremeValuesAccepted();
    void undatedStoreReadsAsDefaultDate();
    void datePickerShowsTheWholeDate_data();
    void datePickerShowsTheWholeDate();
    void saveFailureIsTold();
    void startupTakesStoredCalibration_data();
    void startupTakesStoredCalibration();
    void startupPhUsesStoredCoefficients();
    void storedUnderAnotherLanguage_data();
    void storedUnderAnotherLanguage();

private:
    // Held by pointer so that each test, and each data row, gets a new folder and nothing saved by
    // one is found by the next.
    std::unique_ptr<TempSettings> m_settings;
};

// Qt Test calls this before each test function and each of its data rows. US English is the form
// the tests without a locale of their own rely on, such as those that type 2.6.
void TestCalStore::init()
{
    m_settings = std::make_unique<TempSettings>();
    QVERIFY(m_settings->dir.isValid());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Runs after failed tests too, so a locale set halfway through a test does not reach the next one.
void TestCalStore::cleanup()
{
    QLocale::setDefault(QLocale::c());
    m_settings.reset();
}

void TestCalStore::nothingStored_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("offset");
    QTest::addColumn<QString>("slope");
    QTest::addColumn<QString>("calTemp");
    QTest::newRow("period") << QLocale(QLocale::English, QLocale::UnitedStates) << "2.5777"
                            << "4.5427"
                            << "14.000";
    // The defaults show in the operator's own form, so that they convert and
    // editing them reaches the record.
    QTest::newRow("comma") << QLocale(QLocale::German, QLocale::Germany) << "2,5777"
                           << "4,5427"
                           << "14,000";
    QTest::newRow("swedish") << QLocale(QLocale::Swedish, QLocale::Sweden) << "2,5777"
                             << "4,5427"
                             << "14,000";
}

// Opens the window over an empty store. The fields show the defaults in the locale's form while
// the record holds the same numbers in each row.
void TestCalStore::nothingStored()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, offset);
    QFETCH(QString, slope);
    QFETCH(QString, calTemp);
    // Has to come before the window is opened, because the fields are filled in at that point.
    QLocale::setDefault(locale);
    Fixture f;
    f.open();

    QCOMPARE(fieldText(f, "txtOffset"), offset);
    QCOMPARE(fieldText(f, "txtSlope"), slope);
    QCOMPARE(fieldText(f, "txtSerialNum"), QStringLiteral("180312"));
    QCOMPARE(fieldText(f, "txtCalTemp"), calTemp);
    QCOMPARE(f.child<QDateEdit>("DTPicker1")->date(), QDate(2001, 1, 1));
    QCOMPARE(f.rec.PhOffset, 2.5777);
    QCOMPARE(f.rec.PhSlope, 4.5427);
    QCOMPARE(f.rec.SerialNumber, QStringLiteral("180312"));
    QCOMPARE(f.rec.PhTemp, 14.0);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(f.rec.CalDate, (DateValue{QDate(2001, 1, 1), {}}));
    QVERIFY(f.dialogs.messages.isEmpty());

    // An edit of the default reaches the record.
    QLineEdit *field = f.child<QLineEdit>("txtOffset");
    // Moves the cursor to the end without selecting. Backspace then removes the 7 and the 9 takes
    // its place, so 2.5777 becomes 2.5779, or 2,5777 becomes 2,5779 in the comma rows.
    field->end(false);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QStringLiteral("9"));
    QCOMPARE(f.rec.PhOffset, 2.5779);
}

void TestCalStore::saveThenReopen_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("offset");
    QTest::addColumn<QString>("slope");
    QTest::addColumn<QString>("storedDate");
    // The date is stored in the locale's short form, here month first: 3/5/2024 is the 5th of
    // March.
    QTest::newRow("period") << QLocale(QLocale::English, QLocale::UnitedStates) << "2.6"
                            << "4.4"
                            << "3/5/2024";
    QTest::newRow("comma") << QLocale(QLocale::German, QLocale::Germany) << "2,6"
                           << "4,4"
                           << "05.03.2024";
}

// The first fixture lives in a block of its own, so its window and record are gone before the
// second one reads the store. What the second shows can only have come from there.
void TestCalStore::saveThenReopen()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, offset);
    QFETCH(QString, slope);
    QFETCH(QString, storedDate);
    QLocale::setDefault(locale);
    {
        Fixture f;
        f.open();
        type(f, "txtOffset", offset);
        type(f, "txtSlope", slope);
        type(f, "txtSerialNum", QStringLiteral("Q-77"));
        f.child<QDateEdit>("DTPicker1")->setDate(QDate(2024, 3, 5));
        save(f);
        QVERIFY(f.dialogs.messages.isEmpty());
        // A Save leaves the window open.
        QVERIFY(f.win->isVisible());
    }
    // The store holds the operator's own form, 2,6 under German, and not a neutral one.
    QCOMPARE(storedRaw(CalibrationStore::OffsetKey), offset);
    QCOMPARE(storedRaw(CalibrationStore::SlopeKey), slope);
    QCOMPARE(storedRaw(CalibrationStore::SerialNumberKey), QStringLiteral("Q-77"));
    QCOMPARE(storedRaw(CalibrationStore::DateKey), storedDate);

    Fixture again; // a fresh record, as after a restart
    again.open();
    QCOMPARE(fieldText(again, "txtOffset"), offset);
    QCOMPARE(fieldText(again, "txtSlope"), slope);
    QCOMPARE(fieldText(again, "txtSerialNum"), QStringLiteral("Q-77"));
    QCOMPARE(again.child<QDateEdit>("DTPicker1")->date(), QDate(2024, 3, 5));
    QCOMPARE(again.rec.PhOffset, 2.6);
    QCOMPARE(again.rec.PhSlope, 4.4);
    QCOMPARE(again.rec.SerialNumber, QStringLiteral("Q-77"));
    QCOMPARE(again.rec.CalDate, (DateValue{QDate(2024, 3, 5), {}}));
}

// These texts need care in an INI file: QSettings reads an unquoted comma as a list, an @ at the
// start as the mark of a typed value, and drops blanks around an unquoted text.
void TestCalStore::serialNumberStoredExactly_data()
{
    QTest::addColumn<QString>("serial");
    // An empty number that was saved is not the same as none stored: it must come back empty and
    // not as the default 180312.
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << "   ";
    QTest::newRow("blanks around") << " A 12 ";
    QTest::newRow("double quote") << "12\"34";
    QTest::newRow("comma") << "12, 34";
    QTest::newRow("at sign first") << "@Variant";
    QTest::newRow("non-ASCII") << QStringLiteral("Sonde Nr. 5 \u00e9\u00df\u00b5");
}

void TestCalStore::serialNumberStoredExactly()
{
    QFETCH(QString, serial);
    {
        Fixture f;
        f.open();
        f.child<QLineEdit>("txtSerialNum")->setText(serial);
        QCOMPARE(f.rec.SerialNumber, serial);
        save(f);
    }
    Fixture again;
    // A value that no row uses. Without it the empty row could pass on a fresh record that nothing
    // had been loaded into.
    again.rec.SerialNumber = QStringLiteral("before");
    again.open();
    QCOMPARE(fieldText(again, "txtSerialNum"), serial);
    QCOMPARE(again.rec.SerialNumber, serial);
}

void TestCalStore::nonNumberKeepsLastNumber()
{
    Fixture f;
    f.open();
    type(f, "txtOffset", QStringLiteral("2.6"));
    // On the way to 2.6x the field holds 2, 2. and 2.6. The last text that is a number stands, so
    // the record keeps 2.6.
    type(f, "txtOffset", QStringLiteral("2.6x"));
    // No beginning of this word is a number, so the default of 14 degrees stays.
    type(f, "txtCalTemp", QStringLiteral("warm"));
    QCOMPARE(f.rec.PhOffset, 2.6);
    QCOMPARE(f.rec.PhTemp, 14.0);
    QVERIFY(f.dialogs.messages.isEmpty());
    save(f);
    // The Save stores the last good number, although the field still shows 2.6x.
    QCOMPARE(storedRaw(CalibrationStore::OffsetKey), QStringLiteral("2.6"));

    Fixture again;
    again.open();
    QCOMPARE(fieldText(again, "txtOffset"), QStringLiteral("2.6"));
}

// Either value makes the divisor of the pH formula, 0.000198416 * slope * (temperature + 273.15),
// zero.
void TestCalStore::extremeValuesAccepted_data()
{
    QTest::addColumn<QString>("slope");
    QTest::addColumn<QString>("calTemp");
    QTest::newRow("slope 0") << "0"
                             << "14";
    QTest::newRow("absolute zero") << "4.5427"
                                   << "-273.15";
}

void TestCalStore::extremeValuesAccepted()
{
    QFETCH(QString, slope);
    QFETCH(QString, calTemp);
    Fixture f;
    f.open();
    type(f, "txtSlope", slope);
    type(f, "txtCalTemp", calTemp);
    QCOMPARE(f.rec.PhSlope, QLocale().toDouble(slope));
    QCOMPARE(f.rec.PhTemp, QLocale().toDouble(calTemp));

    // A reading away from the offset has no finite pH: the last pH stands.
    f.rec.PhValue = 6.5;
    QVERIFY(f.comm.open().ok());
    // The same answer to whatever is asked: 2700 mV, which is 0.1223 V above the built-in offset,
    // so the formula would divide that by zero.
    f.comm.setResponder([](const QByteArray &) { return QByteArray("*+02700.00\r"); });
    QVERIFY(sync(f.session.ReadPhCalModule()));
    QCOMPARE(f.rec.PhValue, 6.5);
    // Only the pH is held back. The millivolts and the temperature do not depend on the division
    // and are shown as usual.
    QCOMPARE(f.display.readouts.value(Readout::mV), QStringLiteral("2700"));
    QCOMPARE(f.display.readouts.value(Readout::pH), QStringLiteral("6.5"));
    QCOMPARE(f.display.readouts.value(Readout::Temp), calTemp);
}

// A stored text that is no date is treated by the window as if none were stored, and no failure
// comes of it.
void TestCalStore::undatedStoreReadsAsDefaultDate()
{
    storeRaw({{CalibrationStore::DateKey, QStringLiteral("someday")}});
    Fixture f;
    f.open();
    QCOMPARE(f.child<QDateEdit>("DTPicker1")->date(), QDate(2001, 1, 1));
    QCOMPARE(f.rec.CalDate, (DateValue{QDate(2001, 1, 1), {}}));
}

void TestCalStore::datePickerShowsTheWholeDate_data()
{
    QTest::addColumn<QLocale>("locale");
    // These differ in the order of the date, in script and in digits, and so in the width the text
    // needs.
    for (const char *name : {"C", "en_US", "en_GB", "de_DE", "sv_SE", "fr_FR", "pt_BR", "ru_RU",
                             "el_GR", "ja_JP", "zh_TW", "ar_EG", "vi_VN", "my_MM"})
        QTest::newRow(name) << QLocale(QString::fromLatin1(name));
}

// Every day of a year, in the picker's form, fits the picker's text field:
// no digit of a two-digit day, no letter of a month name cut off.
void TestCalStore::datePickerShowsTheWholeDate()
{
    QFETCH(QLocale, locale);
    QLocale::setDefault(locale);
    Fixture f;
    f.open();
    auto *picker = f.child<QDateEdit>("DTPicker1");
    QVERIFY(picker);
    // The date editor keeps its text in a line edit of its own, which is what sets the room for
    // it.
    auto *text = picker->findChild<QLineEdit *>();
    QVERIFY(text);
    // A line edit keeps two pixels blank either side of its text.
    const int room = text->contentsRect().width() - text->textMargins().left() -
                     text->textMargins().right() - 2 * 2;
    const QFontMetrics fm(text->font());
    QStringList cut;
    // 2028 is a leap year, so the loop covers 366 days including the 29th of February.
    for (QDate d(2028, 1, 1); d.year() == 2028; d = d.addDays(1)) {
        picker->setDate(d);
        // Collects each date that does not fit instead of stopping at the first, so one run shows
        // them all together with the room there is.
        if (fm.horizontalAdvance(text->text()) > room)
            cut << text->text();
    }
    QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1 px: ").arg(room) + cut.join(u'|')));
    // Still inside the window.
    QVERIFY(picker->geometry().right() < picker->parentWidget()->contentsRect().right());
}

void TestCalStore::saveFailureIsTold()
{
    // A plain file where the settings folder belongs: nothing can be written.
    QFile blocker(m_settings->dir.filePath(CalibrationStore::Organization));
    // Opening for writing creates the file, and its name then stands where QSettings would need to
    // make a folder.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Fixture f;
    f.open();
    save(f);
    QCOMPARE(f.dialogs.messages.size(), 1);
    // The reason that follows the colon is not compared, only put into the failure output.
    QVERIFY2(
        f.dialogs.messages[0].text.startsWith(QStringLiteral("Could not save the calibration: ")),
        qPrintable(f.dialogs.messages[0].text));
    QCOMPARE(f.dialogs.messages[0].title, AppTexts::AppTitle);
    // The window stays open after the failure, so what was entered is still there.
    QVERIFY(!f.gone());
    QVERIFY(f.win->isVisible());
}

void TestCalStore::startupTakesStoredCalibration_data()
{
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("slope");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QDate>("date");
    using namespace CalibrationStore;
    // Start-up uses the built-in coefficients but leaves serial number and date empty. The
    // defaults 180312 and 1 January 2001 come in only when the window is opened.
    QTest::newRow("nothing stored") << Stored() << 2.5777 << 4.5427 << QString() << QDate();
    QTest::newRow("all stored") << Stored{{OffsetKey, "2.6"},
                                          {SlopeKey, "4.4"},
                                          {SerialNumberKey, "A1"},
                                          {DateKey, "3/5/2024"}}
                                << 2.6 << 4.4 << "A1" << QDate(2024, 3, 5);
    // The date is in German form and does not read as one under US English, so it is left empty,
    // like the values that are not numbers.
    QTest::newRow("no numbers, no date")
        << Stored{{OffsetKey, "x"}, {SlopeKey, ""}, {SerialNumberKey, ""}, {DateKey, "01.01.2001"}}
        << 2.5777 << 4.5427 << QString() << QDate();
    // Each value is judged by itself: a stored slope is used even when the offset beside it is
    // missing.
    QTest::newRow("slope only") << Stored{{SlopeKey, "4.4"}} << 2.5777 << 4.4 << QString()
                                << QDate();
}

void TestCalStore::startupTakesStoredCalibration()
{
    QFETCH(Stored, stored);
    QFETCH(double, offset);
    QFETCH(double, slope);
    QFETCH(QString, serial);
    QFETCH(QDate, date);
    storeRaw(stored);

    Fixture f;
    // Called directly and without opening the window, so the defaults that the window fills in do
    // not hide what was read.
    LoadStoredCalibration(f.rec, f.store);
    QCOMPARE(f.rec.PhOffset, offset);
    QCOMPARE(f.rec.PhSlope, slope);
    QCOMPARE(f.rec.SerialNumber, serial);
    QCOMPARE(f.rec.CalDate.date, date);
}

// The first reading tried is the operator's form, and a plain number with a period is accepted as
// well. What fits neither leaves the built-in offset in the record.
void TestCalStore::storedUnderAnotherLanguage_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("storedOffset");
    QTest::addColumn<double>("offset"); // the built-in 2.5777 where it does not read
    QTest::addColumn<QString>("field");
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale sv(QLocale::Swedish, QLocale::Sweden);
    QTest::newRow("period read in German") << de << "2.59" << 2.59 << "2,59";
    QTest::newRow("period read in Swedish") << sv << "-0.125" << -0.125 << "-0,125";
    QTest::newRow("comma read in German") << de << "2,59" << 2.59 << "2,59";
    QTest::newRow("period read in English") << en << "2.59" << 2.59 << "2.59";
    // A German period separates thousands; a store never writes one.
    QTest::newRow("period with three decimals in German") << de << "1.234" << 1.234 << "1,234";
    // The record gets the number 0.0015, and the field shows it written out with a comma, not as
    // the exponent that was stored.
    QTest::newRow("exponent in German") << de << "1.5E-3" << 0.0015 << "0,0015";
    // The record falls back to 2.5777, but the field goes on showing the stored text, so the
    // operator can see what was there.
    QTest::newRow("comma in English is no number") << en << "2,59" << 2.5777 << "2,59";
    QTest::newRow("both in German is no number") << de << "1.234,5" << 2.5777 << "1.234,5";
}

// A store written under one language read under another: the calibration
// it holds is the one in force, and the window shows it in the operator's
// form; writing keeps the operator's form.
void TestCalStore::storedUnderAnotherLanguage()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, storedOffset);
    QFETCH(double, offset);
    QFETCH(QString, field);
    storeRaw({{CalibrationStore::OffsetKey, storedOffset}, {CalibrationStore::SlopeKey, "4.4"}});
    // The texts above are stored as they stand, so it makes no difference that the locale changes
    // only now; it counts from the reading on.
    QLocale::setDefault(locale);
    Fixture f;
    f.open();
    QCOMPARE(f.rec.PhOffset, offset);
    QCOMPARE(f.rec.PhSlope, 4.4);
    QCOMPARE(fieldText(f, "txtOffset"), field);
    QCOMPARE(fieldText(f, "txtSlope"), locale.toString(4.4));
    // Falling back to the built-in offset is not reported in a message, in the rows with an
    // unreadable text either.
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestCalStore::startupPhUsesStoredCoefficients()
{
    // Chosen away from the built-in pair so that the result tells them apart: with 2.5777 and
    // 4.5427 the same reading would give pH 7.4967.
    storeRaw({{CalibrationStore::OffsetKey, "2.6"}, {CalibrationStore::SlopeKey, "4.4"}});
    Fixture f; // start-up: the built-in coefficients, then the stored ones

    // The first pH poll after start-up, the window never opened.
    QVERIFY(f.comm.open().ok());
    f.comm.setResponder([](const QByteArray &) { return QByteArray("*+02700.00\r"); });
    // The poller works on the fixture's record, so it calculates with the coefficients that
    // start-up left there.
    Poller poller(f.rec, f.link, f.model, f.notices);
    sync(poller.ReadPhModule());
    // 7 + (2.7 - 2.6) / (0.000198416 * 4.4 * 273.15)
    QCOMPARE(f.display.readouts.value(Readout::pH), QStringLiteral("7.4193"));
}

QTEST_MAIN(TestCalStore)
#include "tst_calstore.moc"

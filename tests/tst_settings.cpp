// SPDX-License-Identifier: GPL-3.0-or-later
// The per-user settings: stores written by earlier versions of the program
// read back as they did, what is saved lands under the same spellings, and a
// save that does not reach the disk says so.
#include "calibration/coefficientstore.h"
#include "measure/measurementrecord.h"
#include "publish/publishoptions.h"
#include "settings/settings.h"
#include "tempsettings.h"
#include "tinydisk.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTest>

namespace {

QString storeFile(const TempSettings &settings)
{
    return settings.dir.filePath(Settings::Organization + u'/' + Settings::Application +
                                 QStringLiteral(".conf"));
}

bool writeStore(const TempSettings &settings, const QByteArray &text)
{
    if (!QDir(settings.dir.path()).mkpath(Settings::Organization))
        return false;
    QFile file(storeFile(settings));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// What the program wrote with its calibration and Publishing windows under a
// decimal-comma locale, byte for byte.
const QByteArray GermanStore = "[Coefficients]\n"
                               "date=05.03.2024\n"
                               "offset=\"2,6123\"\n"
                               "serial%20number=Q-77\n"
                               "slope=\"4,4\"\n"
                               "\n"
                               "[Publishing]\n"
                               "broker=mqtts://b:8884\n"
                               "ca%20file=/etc/ssl/ca.pem\n"
                               "home%20assistant%20discovery=true\n"
                               "password%20file=\n"
                               "station=t4\n"
                               "user=\n";

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void readsStoredFiles_data();
    void readsStoredFiles();
    void savesUnderTheSameSpellings();
    void failedSaveIsTold_data();
    void failedSaveIsTold();
    void notASettingsFileIsSetAside_data();
    void notASettingsFileIsSetAside();
};

void TestSettings::readsStoredFiles_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("file");
    // What the calibration window shows and start-up takes.
    QTest::addColumn<QString>("offsetText");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("slope");
    QTest::addColumn<QString>("serialText");
    QTest::addColumn<QString>("serial"); // into the record
    QTest::addColumn<QDate>("date");
    // What the Publishing dialog shows.
    QTest::addColumn<QString>("broker");
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<bool>("discovery");

    const QDate noDate(2001, 1, 1);
    QTest::newRow("written with a decimal point")
        << "en_US"
        << QByteArray("[Coefficients]\n"
                      "date=3/5/2024\n"
                      "offset=2.6123\n"
                      "serial%20number=A1\n"
                      "slope=4.4\n")
        << "2.6123" << 2.6123 << 4.4 << "A1"
        << "A1" << QDate(2024, 3, 5) << QString() << QString() << QString() << false;
    QTest::newRow("decimal comma, read with one")
        << "de_DE" << GermanStore << "2,6123" << 2.6123 << 4.4 << "Q-77"
        << "Q-77" << QDate(2024, 3, 5) << "mqtts://b:8884"
        << "t4"
        << "/etc/ssl/ca.pem" << true;
    // The numbers do not convert: start-up keeps its own, the window shows
    // the stored text.
    QTest::newRow("decimal comma, read in C")
        << "C" << GermanStore << "2,6123" << 2.5777 << 4.5427 << "Q-77"
        << "Q-77" << noDate << "mqtts://b:8884"
        << "t4"
        << "/etc/ssl/ca.pem" << true;
    QTest::newRow("no file") << "de_DE" << QByteArray() << "2,5777" << 2.5777 << 4.5427 << "180312"
                             << QString() << noDate << QString() << QString() << QString() << false;
    QTest::newRow("offset and broker only")
        << "C" << QByteArray("[Coefficients]\noffset=2.6\n\n[Publishing]\nbroker=mqtt://h\n")
        << "2.6" << 2.6 << 4.5427 << "180312" << QString() << noDate << "mqtt://h" << QString()
        << QString() << false;
    QTest::newRow("publishing only, discovery off")
        << "C"
        << QByteArray("[Publishing]\nbroker=mqtt://h:1884\nstation=roof\n"
                      "home%20assistant%20discovery=false\n")
        << "2.5777" << 2.5777 << 4.5427 << "180312" << QString() << noDate << "mqtt://h:1884"
        << "roof" << QString() << false;
    QTest::newRow("garbage values")
        << "C"
        << QByteArray("[Coefficients]\noffset=abc\nslope=\ndate=someday\n"
                      "serial%20number=\n\n[Publishing]\nhome%20assistant%20discovery=0\n")
        << "abc" << 2.5777 << 4.5427 << QString() << QString() << noDate << QString() << QString()
        << QString() << false;
    QTest::newRow("lines that are no settings")
        << "C"
        << QByteArray("this line is no key\n[Coefficients]\nslope=4.4\n=no key\n"
                      "offset=2.7\n")
        << "2.7" << 2.7 << 4.4 << "180312" << QString() << noDate << QString() << QString()
        << QString() << false;
}

void TestSettings::readsStoredFiles()
{
    QFETCH(QString, locale);
    QFETCH(QByteArray, file);
    QFETCH(QString, offsetText);
    QFETCH(double, offset);
    QFETCH(double, slope);
    QFETCH(QString, serialText);
    QFETCH(QString, serial);
    QFETCH(QDate, date);
    QFETCH(QString, broker);
    QFETCH(QString, station);
    QFETCH(QString, caFile);
    QFETCH(bool, discovery);

    const TempSettings settings;
    if (!file.isEmpty())
        QVERIFY(writeStore(settings, file));
    QLocale::setDefault(QLocale(locale));

    const CoefficientStore store;
    QCOMPARE(store.text(CalibrationStore::OffsetKey), offsetText);
    QCOMPARE(store.text(CalibrationStore::SerialNumberKey), serialText);
    QCOMPARE(store.date().date, date);
    MeasurementRecord rec;
    SetStartupCalibration(rec, store);
    QCOMPARE(rec.PhOffset, offset);
    QCOMPARE(rec.PhSlope, slope);
    QCOMPARE(rec.SerialNumber, serial);

    const PublishSettings publishing = PublishSettings::load(Settings());
    QCOMPARE(publishing.broker, broker);
    QCOMPARE(publishing.station, station);
    QCOMPARE(publishing.caFile, caFile);
    QCOMPARE(publishing.user, QString());
    QCOMPARE(publishing.passwordFile, QString());
    QCOMPARE(publishing.haDiscovery, discovery);
}

void TestSettings::savesUnderTheSameSpellings()
{
    const TempSettings settings;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    MeasurementRecord rec;
    rec.PhOffset = 2.6123;
    rec.PhSlope = 4.4;
    rec.SerialNumber = QStringLiteral("Q-77");
    rec.CalDate = DateValue{QDate(2024, 3, 5), {}};
    QCOMPARE(CoefficientStore().save(rec), std::nullopt);

    PublishSettings publishing;
    publishing.broker = QStringLiteral("mqtts://b:8884");
    publishing.station = QStringLiteral("t4");
    publishing.caFile = QStringLiteral("/etc/ssl/ca.pem");
    publishing.haDiscovery = true;
    Settings store;
    publishing.save(store);
    QCOMPARE(store.save(), std::nullopt);

    QFile file(storeFile(settings));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), GermanStore);
}

void TestSettings::failedSaveIsTold_data()
{
    QTest::addColumn<bool>("calibration");
    QTest::newRow("calibration") << true;
    QTest::newRow("publishing") << false;
}

void TestSettings::failedSaveIsTold()
{
    QFETCH(bool, calibration);
    // Remounted read-only once the settings folder is on it: the store's
    // file can then be neither replaced nor created, as on a full or
    // write-protected home.
    const TinyDisk disk(QStringLiteral("64k"));
    if (!disk.mounted())
        QSKIP(TinyDisk::whyNot());
    for (QSettings::Format f : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(f, QSettings::UserScope, disk.path());
    const QString path = disk.filePath(Settings::Organization + u'/' + Settings::Application +
                                       QStringLiteral(".conf"));
    QVERIFY(QDir(disk.path()).mkpath(Settings::Organization));
    const QByteArray stored = "[Coefficients]\noffset=2.6\n";
    {
        QFile before(path);
        QVERIFY(before.open(QIODevice::WriteOnly));
        QCOMPARE(before.write(stored), stored.size());
    }
    QVERIFY(disk.remountReadOnly());

    std::optional<QString> why;
    if (calibration) {
        MeasurementRecord rec;
        rec.PhOffset = 2.7;
        why = CoefficientStore().save(rec);
    } else {
        PublishSettings publishing;
        publishing.broker = QStringLiteral("mqtt://h");
        Settings store;
        publishing.save(store);
        why = store.save();
    }
    QVERIFY(why);
    QCOMPARE(*why, QStringLiteral("%1 cannot be written").arg(path));
    // What was saved before is still there for the next run.
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), stored);
}

void TestSettings::notASettingsFileIsSetAside_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("why"); // empty: a settings file, read as it is
    const QByteArray valid("[Coefficients]\noffset=2.7\nserial number=M\xc3\xbcller\n");
    QTest::newRow("a settings file") << valid << QString();
    QTest::newRow("with CR LF and tabs")
        << QByteArray("[Coefficients]\r\n\toffset=2.7\r\n") << QString();
    QTest::newRow("just under the size")
        << valid + QByteArray(Settings::MaxStoreBytes - valid.size(), ';') << QString();
    QTest::newRow("binary") << valid + QByteArray("\x00\x01\x02\xff", 4) << "binary";
    QTest::newRow("not UTF-8") << valid + QByteArray("offset=\xff\xfe\n") << "binary";
    const QByteArray big = valid + QByteArray(Settings::MaxStoreBytes, ';');
    QTest::newRow("over a megabyte") << big << QStringLiteral("%1 bytes").arg(big.size());
}

// A settings file that is not one is put beside under a time-stamped name,
// said once, and the settings are the defaults; a settings file is read.
void TestSettings::notASettingsFileIsSetAside()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, why);
    const TempSettings settings;
    QVERIFY(writeStore(settings, file));
    QVERIFY(!Settings::takeSetAside());

    const CoefficientStore store;
    MeasurementRecord rec;
    SetStartupCalibration(rec, store);
    const QDir folder(QFileInfo(storeFile(settings)).path());
    const QStringList aside = folder.entryList({Settings::Application + ".conf.not-settings-*"});
    const std::optional<QString> told = Settings::takeSetAside();
    if (why.isEmpty()) {
        QCOMPARE(rec.PhOffset, 2.7);
        QVERIFY(aside.isEmpty());
        QVERIFY(!told);
        return;
    }
    QCOMPARE(rec.PhOffset, StartupPhOffset);
    QCOMPARE(aside.size(), 1);
    QFile kept(folder.filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), file);
    QVERIFY(told);
    QCOMPARE(*told, QStringLiteral("%1 is not a settings file (%2): it is kept as %3, and the "
                                   "settings are the defaults until saved again")
                        .arg(storeFile(settings), why, folder.filePath(aside.first())));
    // Once: the defaults saved make a settings file again.
    Settings again;
    again.setValue(SettingKeys::PhOffset, QStringLiteral("2.6"));
    QCOMPARE(again.save(), std::nullopt);
    QCOMPARE(Settings().value(SettingKeys::PhOffset).toString(), QStringLiteral("2.6"));
    QVERIFY(!Settings::takeSetAside());
    QCOMPARE(folder.entryList({Settings::Application + ".conf.not-settings-*"}).size(), 1);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"

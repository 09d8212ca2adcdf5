// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration certificate: the record in the operator's locale, on the
// paper asked for, and nothing half written.
#include "calrecords.h"
#include "pdftext.h"
#include "testlocale.h"
#include "ui/calibration/certificate.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// German writes a decimal comma and the date as dd.MM.yyyy. The expected strings below rest on
// both.
const QLocale German(QLocale::German, QLocale::Germany);

} // namespace

class TestCalCertificate : public QObject
{
    Q_OBJECT

private slots:
    void certificateHoldsTheRecordInTheOperatorsLocale_data();
    void certificateHoldsTheRecordInTheOperatorsLocale();

private:
    // Shared by the rows, so each PDF carries its paper's number in its name and no row reads the
    // file of another.
    QTemporaryDir m_dir;
};

void TestCalCertificate::certificateHoldsTheRecordInTheOperatorsLocale_data()
{
    QTest::addColumn<int>("paper");
    QTest::addColumn<QString>("pageSize"); // as pdfinfo prints it
    // The page id travels as an int and is cast back at the call. A4 is 210 x 297 mm, at 72 points
    // to the inch 595 x 842; Letter is 8.5 x 11 inches, so 612 x 792.
    QTest::newRow("A4") << int(QPageSize::A4) << "595 x 842 pts (A4)";
    QTest::newRow("Letter") << int(QPageSize::Letter) << "612 x 792 pts (letter)";
}

void TestCalCertificate::certificateHoldsTheRecordInTheOperatorsLocale()
{
    useLocale(German);
    QFETCH(int, paper);
    CalibrationRecord r = sampleRecord(2);
    // Four decimals on purpose: the certificate shows 0,012 pH, so the rounding to three is tried
    // too.
    r.worstResidualPh = 0.0123;
    r.verdict = Verdict::Warn;
    (void)recordLine(r); // its hash
    const QString pdf = m_dir.filePath(QStringLiteral("certificate-%1.pdf").arg(paper));
    // An empty optional is success; otherwise it holds the error.
    QCOMPARE(writeCertificate(pdf, r, static_cast<QPageSize::PageSizeId>(paper)), std::nullopt);
    QString info;
    const QString text = squeezed(pdfText(pdf, &info));
    QVERIFY2(!text.isEmpty(), "pdftotext (poppler-utils) read nothing");
    // The run of blanks is pdfinfo's own column padding and has to match exactly.
    QVERIFY2(info.contains(QStringLiteral("Pages:           1")), qPrintable(info));
    QFETCH(QString, pageSize);
    QVERIFY2(info.contains(pageSize), qPrintable(info));
    // The numbers hang together: the offset goes from 2,5777 to 2,602, a step of 0,0243 V or +24,3
    // mV at the module, and 7,083 read in a buffer of pH 7,000 is an error of +0,083. The time
    // stands there twice, as a local date and in UTC.
    const QString expected[] = {
        QStringLiteral("pH Calibration Certificate"),
        QStringLiteral("Station tank4"),
        QStringLiteral("Electrode (S/N) SN-8"),
        QStringLiteral("Operator op2"),
        QStringLiteral("03.12.2026"),
        QStringLiteral("2026-12-03T09:30:00Z"),
        QStringLiteral("buffer points (2)"),
        // The points: buffer, pH, temperature, its source, mean mV, span.
        QStringLiteral("1 7,00 7,000 25,0 thermistor 1 2600,00 0,30"),
        QStringLiteral("2 4,01 4,008 25,0 temperature field 1821,20 0,25"),
        QStringLiteral("slope 96,9 %, offset +22,3 mV, residual 0,012 pH"),
        QStringLiteral("Slope 96,9 %"),
        QStringLiteral("+24,3 mV at the module, +5,3 mV at the electrode"),
        QStringLiteral("offset 2,5777 -> 2,602, slope 4,5427 -> 4,4"),
        QStringLiteral("7,00 buffer (pH 7,000) at 25,0 °C read pH 7,083: error +0,083 pH"),
        QStringLiteral("Electrode check WARN"),
        QStringLiteral("Electrode cleaned, \"KCl\" refilled"),
        QStringLiteral("SHA-256 ") + QString::fromLatin1(r.hash),
        QStringLiteral("Previous none: the first record"),
    };
    for (const QString &e : expected)
        QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral("\n---\n") + text));

    // Nothing half written where the file cannot be.
    const QString nowhere = m_dir.filePath(QStringLiteral("no/such/folder/c.pdf"));
    // Here an error has to come back. Its wording is left open, only its presence counts.
    QVERIFY(writeCertificate(nowhere, r, QPageSize::A4));
    QVERIFY(!QFile::exists(nowhere));
}

QTEST_MAIN(TestCalCertificate)
#include "tst_calcertificate.moc"

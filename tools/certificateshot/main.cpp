// SPDX-License-Identifier: GPL-3.0-or-later
// certificateshot OUT.pdf [A4|Letter]: the certificate of a sample
// calibration (two buffers, an as-found check, a note), for the README's
// picture: pdftoppm -png -r 60 -singlefile OUT.pdf docs/certificate
#include "calibration/calibrationhistory.h"
#include "measure/conversions.h"
#include "ui/calibration/certificate.h"

#include <QGuiApplication>
#include <QLocale>
#include <cstdio>

// Fills one calibration record by hand and passes it to writeCertificate, which writes the PDF
// named by the first argument. The typed-in figures come first, then those worked out from them,
// then recordLine, and the writing last. The exit status is 0 when the file was written, 1 when it
// was not, with the reason on stderr, and 2 without an output name.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: certificateshot OUT.pdf [A4|Letter]\n", stderr);
        return 2;
    }
    // Any other word, a misspelt size included, gives A4.
    const bool letter = argc > 2 && QByteArray(argv[2]).compare("letter", Qt::CaseInsensitive) == 0;
    CalibrationRecord r;
    r.time = QDateTime(QDate(2026, 12, 15), QTime(8, 42, 17), Qt::UTC);
    r.station = QStringLiteral("tank4");
    r.user = QStringLiteral("operator1");
    r.electrode = QStringLiteral("180312");
    r.oldOffset = 2.5901;
    r.oldSlope = 4.4012;
    r.newOffset = 2.6;
    r.newSlope = 4.4;
    r.calDate = QStringLiteral("2026-12-15");
    r.fromBuffers = true;
    r.points = {
        {QStringLiteral("7.00"), 7.0, 7.0, 2600.0, 25.0, QStringLiteral("thermistor 1"), 0.31},
        {QStringLiteral("4.01"), 4.01, 4.008, 1821.2, 25.0, QStringLiteral("thermistor 1"), 0.27}};
    // The slope becomes a percentage of the startup slope, the offset a distance from the startup
    // offset, times 1000 for millivolts. Both must be set before the lines below dereference them.
    r.fitSlopePercent = 4.4 / StartupPhSlope * 100;
    r.fitOffsetMv = (2.6 - StartupPhOffset) * 1000;
    r.slopePercent = *r.fitSlopePercent;
    r.offsetMv = *r.fitOffsetMv;
    r.electrodeOffsetMv = r.offsetMv / StartupPhSlope;
    r.verdict = Verdict::Pass;
    r.asFound = AsFoundCheck{QStringLiteral("7.00"), 7.0, 2600.0, 25.0, 7.037, 0.037};
    r.note = QStringLiteral("Weekly calibration; junction cleaned before.");
    r.previousHash =
        QByteArrayLiteral("3f1c0e9a7d5b2f4e8a6c1d0b9e7f5a3c2b1d0e9f8a7b6c5d4e3f2a1b0c9d8e7f");
    (void)recordLine(r); // its hash
    const auto why = writeCertificate(QString::fromLocal8Bit(argv[1]), r,
                                      letter ? QPageSize::Letter : QPageSize::A4);
    if (why) {
        std::fprintf(stderr, "certificateshot: %s\n", why->toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

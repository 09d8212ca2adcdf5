// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calibration/electrodelife.h"
#include "calibration/electrodeusage.h"

#include <QPageSize>
#include <QString>
#include <QStringList>
#include <optional>

class QLocale;
struct CalibrationRecord;

// The paper a locale prints on: Letter where the US customary units are,
// A4 elsewhere.
QPageSize::PageSizeId defaultPaper(const QLocale &locale);

// The lines of a certificate, heading and value, as the page shows them, in
// the operator's locale: for the page and for whoever wants them as text.
struct CertificateSection
{
    QString heading;
    QList<QPair<QString, QString>> rows; // caption, value
    // A table instead of rows (the buffer points): its column titles and rows.
    QStringList columns;
    QList<QStringList> table;
};
// What a certificate says of the electrode beside its calibration: its
// projected life as its calibrations up to this one give it, and its usage
// to the day of printing.
struct ElectrodeStanding
{
    std::optional<ElectrodeLife> life;
    std::optional<ElectrodeUsage> usage;
};
QList<CertificateSection> certificateSections(const CalibrationRecord &record,
                                              const ElectrodeStanding &standing = {});

// Writes a one-page PDF certificate of a calibration record on the paper
// given; why not when the file could not be written whole.
std::optional<QString> writeCertificate(const QString &fileName, const CalibrationRecord &record,
                                        QPageSize::PageSizeId paper,
                                        const ElectrodeStanding &standing = {});

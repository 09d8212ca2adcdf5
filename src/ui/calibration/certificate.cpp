// SPDX-License-Identifier: GPL-3.0-or-later
#include "certificate.h"

#include "calibration/calibrationhistory.h"
#include "core/apptexts.h"
#include "core/utctime.h"
#include "measure/datevalue.h"
#include "measure/textforms.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>

namespace {

// Turns a calibration record into a one-page PDF. certificateSections() puts the content into
// headings, rows and a table, all as text, and layOut() places these on the page.
// writeCertificate() runs layOut() twice on one painter, first to measure and then to draw, so
// both passes have to move down the page by the same steps. The two functions also share two
// agreements: the order and number of the table's columns, and the "Record" heading, which selects
// the font. The PDF is written under a temporary name and renamed at the end.
QString localTime(const QDateTime &t)
{
    const QDateTime local = t.toLocalTime();
    return dateToText(DateValue{local.date(), local.time()});
}

// The buffer is kept in the record as text. "own" stays as it is, a number is brought to two
// decimals, so that "7" and "7.00" print alike, and any other text is printed unchanged.
QString bufferText(const QString &buffer)
{
    if (buffer == QLatin1String("own"))
        return QStringLiteral("own");
    bool ok = false;
    const double ph = buffer.toDouble(&ok);
    return ok ? numberToDecimals(ph, 2) : buffer;
}

// The third value, the lowest slope that passes, is used twice because it also ends the warning
// band. Limits of 95, 102 and 90 would read "slope 95 to 102 % pass, 90 to 95 % warn".
QString limitsText(const ElectrodeLimits &l)
{
    return QStringLiteral("offset within ±%1 mV pass, to ±%2 mV warn (at the electrode); slope "
                          "%3 to %4 % pass, %5 to %3 % warn")
        .arg(numberToText(l.offsetWarnMv), numberToText(l.offsetFailMv),
             numberToText(l.slopeLowPercent), numberToText(l.slopeHighPercent),
             numberToText(l.slopeWarnLowPercent));
}

// Margins that leave the page's content inside what any office printer
// prints on A4 and Letter alike.
constexpr double MarginMm = 18;

} // namespace

// Only the US measurement system selects Letter. Qt reports the British imperial system
// separately, so that gets A4 like the metric one.
QPageSize::PageSizeId defaultPaper(const QLocale &locale)
{
    return locale.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                   : QPageSize::A4;
}

// The sections are printed in the order of this list. Limits and verdict are taken from the record
// and not from the current settings, so a certificate shows what was recorded with the
// calibration. Empty names and an empty note become a dash, which keeps their rows on the page.
QList<CertificateSection> certificateSections(const CalibrationRecord &r,
                                              const ElectrodeStanding &standing)
{
    QList<CertificateSection> sections;
    CertificateSection what{QStringLiteral("Calibration"), {}, {}, {}};
    what.rows = {
        {QStringLiteral("Station"), r.station.isEmpty() ? QStringLiteral("-") : r.station},
        {QStringLiteral("Electrode (S/N)"),
         r.electrode.isEmpty() ? QStringLiteral("-") : r.electrode},
        {QStringLiteral("Operator"), r.user.isEmpty() ? QStringLiteral("-") : r.user},
        {QStringLiteral("Calibrated"),
         QStringLiteral("%1 (%2)").arg(localTime(r.time), utcText(r.time, UtcForm::Seconds))},
        {QStringLiteral("Calibration date"),
         dateToText(DateValue{QDate::fromString(r.calDate, Qt::ISODate), {}})},
        {QStringLiteral("Due"), localTime(r.due())},
        {QStringLiteral("Method"), r.fromBuffers
                                       ? QStringLiteral("buffer points (%1)").arg(r.points.size())
                                       : QStringLiteral("coefficients typed in")}};
    sections.append(what);

    // A record whose coefficients were typed in gets no buffer table at all, rather than an empty
    // one.
    if (r.fromBuffers) {
        CertificateSection buffers{QStringLiteral("Buffers"), {}, {}, {}};
        // layOut() sets width and alignment by column position, so a column added or moved here
        // needs the same change there, and the cells below have to keep this order.
        buffers.columns = {
            QStringLiteral("Point"),  QStringLiteral("Buffer"),           QStringLiteral("pH"),
            QStringLiteral("°C"),     QStringLiteral("Temperature from"), QStringLiteral("mV"),
            QStringLiteral("Span mV")};
        int n = 0;
        for (const HistoryPoint &p : r.points)
            buffers.table.append({QString::number(++n), bufferText(p.buffer),
                                  numberToDecimals(p.ph, 3), numberToDecimals(p.celsius, 1),
                                  p.temperatureSource, numberToDecimals(p.millivolts, 2),
                                  numberToDecimals(p.spanMv, 2)});
        sections.append(buffers);
    }

    CertificateSection result{QStringLiteral("Result"), {}, {}, {}};
    // The row needs both fit values. The residual may be missing on its own: a line through two
    // points meets both exactly and leaves nothing to report.
    if (r.fromBuffers && r.fitSlopePercent && r.fitOffsetMv)
        result.rows.append(
            {QStringLiteral("Fit"),
             QStringLiteral("slope %1 %, offset %2 mV, residual %3")
                 .arg(numberToDecimals(*r.fitSlopePercent, 1),
                      numberToSignedDecimals(*r.fitOffsetMv, 1),
                      r.worstResidualPh
                          ? numberToDecimals(*r.worstResidualPh, 3) + QStringLiteral(" pH")
                          : QStringLiteral("none (fewer than 3 points)"))});
    result.rows.append({QStringLiteral("Slope"), numberToDecimals(r.slopePercent, 1) + " %"});
    result.rows.append(
        {QStringLiteral("Offset"), QStringLiteral("%1 mV at the module, %2 mV at the electrode")
                                       .arg(numberToSignedDecimals(r.offsetMv, 1),
                                            numberToSignedDecimals(r.electrodeOffsetMv, 1))});
    result.rows.append({QStringLiteral("Coefficients"),
                        QStringLiteral("offset %1 -> %2, slope %3 -> %4")
                            .arg(numberToText(r.oldOffset), numberToText(r.newOffset),
                                 numberToText(r.oldSlope), numberToText(r.newSlope))});
    result.rows.append({QStringLiteral("As found"),
                        r.asFound ? QStringLiteral("%1 buffer (pH %2) at %3 °C read pH %4: error "
                                                   "%5 pH")
                                        .arg(bufferText(r.asFound->buffer),
                                             numberToDecimals(r.asFound->bufferPh, 3),
                                             numberToDecimals(r.asFound->celsius, 1),
                                             numberToDecimals(r.asFound->readPh, 3),
                                             numberToSignedDecimals(r.asFound->errorPh, 3))
                                  : QStringLiteral("not checked")});
    result.rows.append({QStringLiteral("Electrode check"), verdictText(r.verdict).toUpper()});
    result.rows.append({QStringLiteral("Limits"), limitsText(r.limits)});
    result.rows.append({QStringLiteral("Note"), r.note.isEmpty() ? QStringLiteral("-") : r.note});
    // Each arg() call fills the lowest markers still open, so the two numbers go in first. The
    // reason comes with the last call, where no later one can replace a percent sequence inside
    // it.
    if (r.intervalAdvice)
        result.rows.append({QStringLiteral("Interval"),
                            QStringLiteral("%1 h; %2 h suggested (%3), %4")
                                .arg(r.intervalHours)
                                .arg(r.intervalAdvice->suggestedHours)
                                .arg(r.intervalAdvice->why, r.intervalAdvice->taken
                                                                ? QStringLiteral("taken")
                                                                : QStringLiteral("not taken"))});
    sections.append(result);

    CertificateSection electrode{QStringLiteral("Electrode"), {}, {}, {}};
    // The join puts a full stop and a line break between sentences, and the added character closes
    // the last one. The line breaks are kept when the text is drawn, so each sentence starts a
    // line of its own.
    electrode.rows.append(
        {QStringLiteral("Life"),
         standing.life ? lifeSentences(*standing.life).join(QStringLiteral(".\n")) + u'.'
                       : QStringLiteral("no projection: fewer than %1 calibrations, or less "
                                        "than a week between the first and the last")
                             .arg(LifeMinimumCalibrations)});
    if (standing.usage)
        electrode.rows.append({QStringLiteral("Usage to date"), usageText(*standing.usage)});
    sections.append(electrode);

    CertificateSection record{QStringLiteral("Record"), {}, {}, {}};
    // Each record names the hash of the one before it. The first has no predecessor and holds the
    // genesis hash instead, which is printed in words so that nobody looks for a record with that
    // hash.
    record.rows = {{QStringLiteral("SHA-256"), QString::fromLatin1(r.hash)},
                   {QStringLiteral("Previous"), r.previousHash == genesisHash()
                                                    ? QStringLiteral("none: the first record")
                                                    : QString::fromLatin1(r.previousHash)}};
    sections.append(record);
    return sections;
}

namespace {

// Lays the page out from its top, drawing only when draw is set; returns the
// height it took.
double layOut(QPainter &p, const QRectF &page, double dpmm, const CalibrationRecord &record,
              const ElectrodeStanding &standing, bool draw)
{
    // y is the running height in painter units. It has to advance the same way whether draw is set
    // or not; a step made only while drawing would be missing from the measured height that the
    // page is scaled by.
    double y = 0;
    p.setPen(Qt::black);
    // Half a device pixel (at 600 dpi) of letter spacing keeps Qt from joining
    // "fi" and "ff" into ligatures, so the text copied or searched out of the PDF is the text.
    const auto font = [](const char *family, double points, bool bold = false) {
        QFont f(QString::fromLatin1(family));
        f.setPointSizeF(points);
        f.setBold(bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        return f;
    };
    const QFont title = font("DejaVu Sans", 16, true);
    const QFont heading = font("DejaVu Sans", 11, true);
    const QFont body = font("DejaVu Sans", 9);
    QFont mono = font("DejaVu Sans Mono", 7.5);
    mono.setStyleHint(QFont::Monospace);

    // Writes at the current y and returns the height used without moving y. That lets two texts
    // stand side by side, with the caller advancing by the taller. The pen is the caller's to set
    // beforehand.
    const auto line = [&](const QFont &f, const QString &text, double left, double width,
                          int flags = Qt::AlignLeft) {
        p.setFont(f);
        // The box is far higher than any page, so that wrapped text is measured in full and not
        // cut off.
        const QRectF box(left, y, width, 1e6);
        const QRectF used = p.boundingRect(box, flags | Qt::TextWordWrap, text);
        if (draw)
            p.drawText(box, flags | Qt::TextWordWrap, text);
        return used.height();
    };

    y += line(title, QStringLiteral("pH Calibration Certificate"), 0, page.width());
    y += line(body, AppTexts::MainCaption, 0, page.width());
    y += 2 * dpmm;
    p.setPen(QPen(Qt::black, 0.3 * dpmm));
    if (draw)
        p.drawLine(QPointF(0, y), QPointF(page.width(), y));
    y += 3 * dpmm;

    // Distances are given in millimetres times dpmm, so that they keep their size if the
    // resolution changes.
    const double captionWidth = 38 * dpmm;
    for (const CertificateSection &s : certificateSections(record, standing)) {
        y += line(heading, s.heading, 0, page.width());
        y += 1 * dpmm;
        // Chosen by the heading's text: renaming the section in certificateSections() without
        // changing it here would print the hashes in the body font.
        const QFont &valueFont = s.heading == QLatin1String("Record") ? mono : body;
        for (const auto &[caption, value] : s.rows) {
            p.setPen(Qt::darkGray);
            // The caption is 2 mm narrower than its column, which keeps a gap before the value
            // even when the caption wraps.
            const double h1 = line(body, caption, 0, captionWidth - 2 * dpmm);
            p.setPen(Qt::black);
            const double h2 = line(valueFont, value, captionWidth, page.width() - captionWidth);
            // The longer of caption and value sets the row's height, so a wrapped text on either
            // side does not run into the next row.
            y += std::max(h1, h2) + 0.8 * dpmm;
        }
        if (!s.columns.isEmpty()) {
            // Column widths in parts of the line: the source needs room.
            static constexpr double Parts[] = {1, 1.4, 1.4, 1.2, 3, 1.8, 1.6};
            // The parts add up to 11.4. On A4, with 210 - 2 * 18 = 174 mm between the margins, the
            // source column gets 174 * 3 / 11.4, about 46 mm, and the point number about 15 mm.
            double total = 0;
            for (double part : Parts)
                total += part;
            const auto row = [&](const QStringList &cells, bool isHeading) {
                double x = 0, h = 0;
                // The bound of 7 is the length of Parts and keeps the index inside it; further
                // cells would not be printed.
                for (qsizetype c = 0; c < cells.size() && c < 7; ++c) {
                    const double w = page.width() * Parts[c] / total;
                    p.setPen(isHeading ? Qt::darkGray : Qt::black);
                    // Numbers right-aligned, so that their decimals line up.
                    const bool number = c != 0 && c != 1 && c != 4;
                    // All cells of a row start at the same y, and the highest one decides how far
                    // the row moves down. The 1.5 mm taken off the width separate a right-aligned
                    // number from the column after it.
                    h = std::max(h, line(body, cells[c], x, w - 1.5 * dpmm,
                                         number ? Qt::AlignRight : Qt::AlignLeft));
                    x += w;
                }
                y += h + 0.8 * dpmm;
            };
            row(s.columns, true);
            for (const QStringList &cells : s.table)
                row(cells, false);
        }
        y += 3 * dpmm;
    }

    y += 10 * dpmm;
    p.setPen(QPen(Qt::black, 0.2 * dpmm));
    const double half = page.width() / 2;
    if (draw) {
        // Two signature lines, each 10 mm shorter than half the page. On 174 mm they run from 0 to
        // 77 and from 92 to 169 mm.
        for (double x : {0.0, half + 5 * dpmm})
            p.drawLine(QPointF(x, y), QPointF(x + half - 10 * dpmm, y));
    }
    y += 1 * dpmm;
    p.setPen(Qt::darkGray);
    // The height is dropped on purpose: the second caption stands at the same y, and its height
    // moves y on for both.
    line(body, QStringLiteral("Calibrated by (signature)"), 0, half);
    y += line(body, QStringLiteral("Checked by (signature, date)"), half + 5 * dpmm, half);
    return y;
}

} // namespace

// Returns nothing on success, otherwise a sentence to show the operator, which names the requested
// file and not the temporary one.
std::optional<QString> writeCertificate(const QString &fileName, const CalibrationRecord &record,
                                        QPageSize::PageSizeId paper,
                                        const ElectrodeStanding &standing)
{
    // Written beside the file and renamed over it: a certificate is whole
    // or not there.
    const QString partial = fileName + QStringLiteral(".part");
    {
        // The inner block ends the painter and then the writer before the file is handled below,
        // so the PDF is complete and closed when its size is read and it is renamed.
        QPdfWriter pdf(partial);
        pdf.setPageSize(QPageSize(paper));
        pdf.setPageMargins(QMarginsF(MarginMm, MarginMm, MarginMm, MarginMm),
                           QPageLayout::Millimeter);
        // Has to be set before the painter begins and before dpmm is worked out, since fonts and
        // page size in device units both depend on it.
        pdf.setResolution(600);
        pdf.setTitle(QStringLiteral("pH calibration certificate %1").arg(record.electrode));
        pdf.setCreator(AppTexts::MainCaption);
        QPainter p;
        if (!p.begin(&pdf))
            return QStringLiteral("%1 cannot be written").arg(fileName);
        // Device units per millimetre: 600 / 25.4, about 23.6.
        const double dpmm = pdf.resolution() / 25.4;
        const QRectF page(QPointF(0, 0), QSizeF(pdf.width(), pdf.height()));
        // One page whatever it holds: a long note makes the page smaller
        // rather than run off its end (Letter is the shorter paper).
        const double height = layOut(p, page, dpmm, record, standing, false);
        // The page is only ever made smaller. A measured height of 1.25 pages gives a scale of
        // 0.8; a shorter certificate keeps a scale of 1 and leaves the rest of the page empty.
        const double scale = height > page.height() ? page.height() / height : 1;
        p.scale(scale, scale);
        // The page handed over is enlarged by the inverse of the scale, so the content still fills
        // the full width once shrunk. At 0.8 it is 1.25 times as wide and high, and the wider
        // lines wrap no more often than they did when measured.
        layOut(p, QRectF(0, 0, page.width() / scale, page.height() / scale), dpmm, record, standing,
               true);
        if (!p.end())
            return QStringLiteral("%1 cannot be written").arg(fileName);
    }
    // QFile::rename() does not replace an existing file, so an earlier certificate of the same
    // name has to go first.
    QFile::remove(fileName);
    // The size is 0 for a missing file as well as an empty one, so either counts as a failure, and
    // what is left of the temporary file is removed.
    if (!QFileInfo(partial).size() || !QFile::rename(partial, fileName)) {
        QFile::remove(partial);
        return QStringLiteral("%1 cannot be written").arg(fileName);
    }
    return std::nullopt;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

class LogColumns;
class QIODevice;
struct ReportRequest;
struct ReportSummary;

namespace ReportPdf {
// The report as a PDF (A4) on out: the period's figures, the trend of each
// logged quantity, the line, the calibration and the alarms, on as many
// pages as they take. Paints with QtGui only, on any thread. Why not, when
// it could not be written.
std::optional<QString> write(QIODevice &out, const ReportRequest &request,
                             const ReportSummary &summary, const LogColumns &rows);
// "1:02:05": hours, minutes and seconds.
QString duration(double seconds);
} // namespace ReportPdf

// SPDX-License-Identifier: GPL-3.0-or-later
#include "trendcsv.h"

#include "quantities.h"
#include "textforms.h"

#include <QDateTime>
#include <QLocale>
#include <array>
#include <cmath>
#include <limits>

QByteArray trendCsv(const TrendSeries &ph, const TrendSeries &temperature, const TrendSeries &volts)
{
    // Columns in the order of the header; pH first, so its time leads a row.
    const std::array<const TrendSeries *, 3> columns{&ph, &temperature, &volts};
    std::array<std::size_t, 3> next{};
    const QLocale c = QLocale::c();
    const QString timeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

    QByteArray out("time");
    for (const Quantity q : {Quantity::Ph, Quantity::PhTemp, Quantity::PhMillivolts})
        out += QByteArray(",") + quantitySpec(q).trendCsvTitle;
    out += '\n';
    out.reserve(out.size() + static_cast<qsizetype>(ph.size()) * 48);
    for (;;) {
        // A tick begins at the earliest point not yet written; every trace's
        // next point within SameTickSeconds of it belongs to the same tick.
        double first = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (next[i] < columns[i]->size())
                first = std::min(first, (*columns[i])[next[i]].time);
        }
        if (std::isinf(first))
            break;
        std::array<const TrendPoint *, 3> row{};
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (next[i] < columns[i]->size() &&
                (*columns[i])[next[i]].time - first < SameTickSeconds)
                row[i] = &(*columns[i])[next[i]++];
        }
        const double time = row[0] ? row[0]->time : first;
        // The graph keeps milliseconds as a fraction of a second; the
        // nearest millisecond is the one it was stamped with.
        const auto ms = static_cast<qint64>(std::llround(time * 1000));
        out += QDateTime::fromMSecsSinceEpoch(ms).toString(timeFormat).toLatin1();
        for (const TrendPoint *p : row) {
            out += ',';
            // A gap in the trace (no fresh value) is an empty cell.
            if (p && std::isfinite(p->value))
                out += numberToText(p->value, c).toLatin1();
        }
        out += '\n';
    }
    return out;
}

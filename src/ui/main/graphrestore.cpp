// SPDX-License-Identifier: GPL-3.0-or-later
// A trace's history put back in one go (the trend kept over a restart): a
// day of points sorted once and handed to the plot in bulk rather than a
// redraw and a trim per point.
#include "graph.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

void Graph::restore(Trace t, const TrendSeries &points)
{
    if (points.empty())
        return;
    QVector<double> keys;
    QVector<double> values;
    keys.reserve(qsizetype(points.size()));
    values.reserve(qsizetype(points.size()));
    for (const TrendPoint &p : points) {
        keys.push_back(p.time);
        values.push_back(p.value);
    }
    const bool sorted = std::is_sorted(keys.cbegin(), keys.cend());
    QCPGraph *g = trace(t);
    g->addData(keys, values, sorted);
    const double newest = g->data()->constEnd()[-1].key;
    m_newest = m_hasPoints ? std::max(m_newest, newest) : newest;
    m_hasPoints = true;
    g->data()->removeBefore(std::nextafter(m_newest - HistorySeconds, m_newest));
    if (m_following)
        followNewest();
    redraw();
}

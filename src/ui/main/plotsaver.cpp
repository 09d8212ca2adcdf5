// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotsaver.h"

#include "graph.h"
#include "measure/trendcsv.h"

namespace {

// Wraps a graph as a PlotPicture for the writePlot and savePlot overloads that take one. Both
// callbacks hold the graph by reference and read it only when called, so it must outlive the
// picture.
PlotPicture pictureOf(Graph &graph)
{
    return {shownSize(graph),
            [&graph](QCPPainter &painter, QSize size) { graph.render(painter, size); },
            [&graph] {
                return trendCsv(graph.points(Graph::Trace::Ph), graph.points(Graph::Trace::Temp),
                                graph.points(Graph::Trace::Volts));
            }};
}

} // namespace

std::optional<QString> writePlot(Graph &graph, const QString &fileName)
{
    return writePlot(pictureOf(graph), fileName);
}

void savePlot(Graph &graph, OperatorDialogs &dialogs, const QString &inUse)
{
    savePlot(pictureOf(graph), dialogs, inUse);
}

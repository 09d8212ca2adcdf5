// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class Graph;
class OperatorDialogs;
class ReviewPlot;

// "Save Plot...": the trend as a picture (PNG, PDF) of the graph as shown, or
// as a table (CSV) of every point it holds. The suffix of the name decides;
// a name with none of .pdf and .csv is a PNG.

// The PNG is drawn larger, not cut, up to at least this width.
inline constexpr int MinPngWidth = 1600; // px

// Asks for a file name and writes it; a failure is told in a message box.
// inUse names a file the program is writing (the open log file), which a
// saved plot must never replace.
void savePlot(Graph &graph, OperatorDialogs &dialogs, const QString &inUse = {});

// Writes the file; the reason when it could not. A failure leaves a file
// already there as it was.
std::optional<QString> writePlot(Graph &graph, const QString &fileName);

// The same for a log's review plot, with its own table for a CSV.
using PlotTable = std::function<QByteArray()>;
void savePlot(ReviewPlot &plot, const PlotTable &table, OperatorDialogs &dialogs,
              const QString &inUse = {});
std::optional<QString> writePlot(ReviewPlot &plot, const PlotTable &table, const QString &fileName);

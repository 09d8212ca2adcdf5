// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

class OperatorDialogs;
class QCPPainter;
class QWidget;

// A plot saved as a picture (PNG, PDF) as it is shown, or as a table (CSV) of
// every point it holds. The suffix of the name decides; a name with none of
// .pdf and .csv is a PNG.

// The PNG is drawn larger, not cut, up to at least this width.
inline constexpr int MinPngWidth = 1600; // px

// How a plot draws itself onto an open painter, at a size in its own pixels.
using PlotRender = std::function<void(QCPPainter &, QSize)>;
// The plot's points as CSV rows.
using PlotTable = std::function<QByteArray()>;

struct PlotPicture
{
    QSize size; // as shown, px
    PlotRender render;
    PlotTable table;
};

// The size a plot widget is shown at, never empty.
QSize shownSize(const QWidget &plot);

// Asks for a file name and writes it; a failure is told in a message box.
// inUse names a file the program is writing (the open log file), which a
// saved plot must never replace.
void savePlot(const PlotPicture &plot, OperatorDialogs &dialogs, const QString &inUse = {});

// Writes the file; the reason when it could not. A failure leaves a file
// already there as it was.
std::optional<QString> writePlot(const PlotPicture &plot, const QString &fileName);

// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotsaver.h"

#include "apptexts.h"
#include "graph.h"
#include "link/operatordialogs.h"
#include "measure/trendcsv.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPdfWriter>
#include <QSaveFile>
#include <cmath>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

TrendSeries series(const Graph &graph, Graph::Trace t)
{
    TrendSeries out;
    const QCPGraphDataContainer &data = *graph.trace(t)->data();
    out.reserve(static_cast<std::size_t>(data.size()));
    for (auto d = data.constBegin(); d != data.constEnd(); ++d)
        out.push_back({d->key, d->value});
    return out;
}

std::optional<QString> writePng(QCustomPlot &graph, QIODevice &file)
{
    const int width = std::max(graph.width(), 1);
    // A whole scale keeps lines and text crisp.
    const double scale = std::max(1.0, std::ceil(double(MinPngWidth) / width));
    const QImage image = graph.toPixmap(width, std::max(graph.height(), 1), scale).toImage();
    QImageWriter writer(&file, "png");
    if (!writer.write(image))
        return writer.errorString();
    return std::nullopt;
}

std::optional<QString> writePdf(QCustomPlot &graph, QIODevice &file)
{
    // One page the size of the graph, a point to a pixel, as it is shown.
    const QSize size(std::max(graph.width(), 1), std::max(graph.height(), 1));
    QPdfWriter pdf(&file);
    pdf.setCreator(AppTexts::MainCaption);
    pdf.setTitle(AppTexts::SavePlotTitle);
    pdf.setPageLayout(
        QPageLayout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF()));
    QCPPainter painter;
    if (!painter.begin(&pdf))
        return file.errorString();
    painter.setMode(QCPPainter::pmVectorized);
    painter.setWindow(QRect(QPoint(), size));
    graph.toPainter(&painter, size.width(), size.height());
    painter.end();
    return std::nullopt;
}

PlotTable trendTable(Graph &graph)
{
    return [&graph] {
        return trendCsv(series(graph, Graph::Trace::Ph), series(graph, Graph::Trace::Temp),
                        series(graph, Graph::Trace::Volts));
    };
}

} // namespace

std::optional<QString> writePlot(Graph &graph, const QString &fileName)
{
    return writePlot(graph, trendTable(graph), fileName);
}

void savePlot(Graph &graph, OperatorDialogs &dialogs, const QString &inUse)
{
    savePlot(graph, trendTable(graph), dialogs, inUse);
}

std::optional<QString> writePlot(QCustomPlot &graph, const PlotTable &table,
                                 const QString &fileName)
{
    // Written beside the file and put in its place only when complete.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    std::optional<QString> failed;
    if (suffix == QStringLiteral("csv")) {
        const QByteArray rows = table();
        if (file.write(rows) != rows.size())
            failed = file.errorString();
    } else if (suffix == QStringLiteral("pdf")) {
        failed = writePdf(graph, file);
    } else {
        failed = writePng(graph, file);
    }
    if (failed) {
        file.cancelWriting();
        return failed;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

namespace {

// Whether two names reach the same file: by the file itself (device and
// inode) where both exist, so a link or another spelling of the name is
// caught; by the path the links lead to otherwise.
bool sameFile(const QString &a, const QString &b)
{
#ifdef Q_OS_UNIX
    struct stat sa = {};
    struct stat sb = {};
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
        ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
    const QString ca = QFileInfo(a).canonicalFilePath();
    return (!ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath()) ||
           QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace

void savePlot(QCustomPlot &graph, const PlotTable &table, OperatorDialogs &dialogs,
              const QString &inUse)
{
    const QString name = dialogs.saveFileName(
        AppTexts::SavePlotTitle, {AppTexts::PngFilter, AppTexts::PdfFilter, AppTexts::CsvFilter});
    if (name.isEmpty())
        return;
    if (!inUse.isEmpty() && sameFile(name, inUse)) {
        dialogs.message(AppTexts::plotSaveFailed(name, AppTexts::PlotOverLogFile),
                        AppTexts::SavePlotTitle);
        return;
    }
    if (const std::optional<QString> reason = writePlot(graph, table, name))
        dialogs.message(AppTexts::plotSaveFailed(name, *reason), AppTexts::SavePlotTitle);
}

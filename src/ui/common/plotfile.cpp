// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotfile.h"

#include "core/apptexts.h"
#include "core/operatordialogs.h"

#include <qcustomplot.h>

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

// Turns a plot's render and table functions into a file. savePlot asks for a name and refuses the
// file in use before it reaches writeFile; writePlot goes there directly, with neither step.
// writeFile chooses the format by suffix and owns the QSaveFile, while the format writers only
// fill the device they are given. Along the way an empty optional means success, and a string is
// the reason for a failure.
std::optional<QString> writePng(QSize size, const PlotRender &render, QIODevice &file)
{
    // A whole scale keeps lines and text crisp.
    const double scale = std::max(1.0, std::ceil(double(MinPngWidth) / size.width()));
    // A graph 700 px wide gets scale 3 and a picture 2100 px wide; from 1600 px on the scale stays
    // 1.
    QPixmap picture(qRound(scale * size.width()), qRound(scale * size.height()));
    picture.fill(Qt::transparent);
    {
        QCPPainter painter(&picture);
        // Pens of width 0 would otherwise stay one pixel thin while the rest of the graph grows.
        if (scale > 1.0)
            painter.setMode(QCPPainter::pmNonCosmetic);
        painter.scale(scale, scale);
        render(painter, size);
    }
    const QImage image = picture.toImage();
    QImageWriter writer(&file, "png");
    if (!writer.write(image))
        return writer.errorString();
    return std::nullopt;
}

std::optional<QString> writePdf(QSize size, const PlotRender &render, QIODevice &file)
{
    // One page the size of the graph, a point to a pixel, as it is shown.
    QPdfWriter pdf(&file);
    pdf.setCreator(AppTexts::MainCaption);
    pdf.setTitle(AppTexts::SavePlotTitle);
    // ExactMatch keeps the page from snapping to a standard paper size close to the graph's.
    pdf.setPageLayout(
        QPageLayout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF()));
    QCPPainter painter;
    if (!painter.begin(&pdf))
        return file.errorString();
    painter.setMode(QCPPainter::pmVectorized);
    // Maps the graph's pixels onto the whole page, whatever resolution the PDF device has.
    painter.setWindow(QRect(QPoint(), size));
    render(painter, size);
    painter.end();
    return std::nullopt;
}

std::optional<QString> writeFile(QSize size, const PlotRender &render, const PlotTable &table,
                                 const QString &fileName)
{
    // Written beside the file and put in its place only when complete.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Only the last suffix counts, in either case: "run.pdf.CSV" is written as a table.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    std::optional<QString> failed;
    if (suffix == QStringLiteral("csv")) {
        const QByteArray rows = table();
        // Catches a short write as well as the -1 of an outright error.
        if (file.write(rows) != rows.size())
            failed = file.errorString();
    } else if (suffix == QStringLiteral("pdf")) {
        failed = writePdf(size, render, file);
    } else {
        failed = writePng(size, render, file);
    }
    if (failed) {
        // Drops the partial data, so a file already under that name keeps its contents.
        file.cancelWriting();
        return failed;
    }
    // The data reaches its final name only here, so this step can still fail after every write has
    // succeeded.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

// Whether two names reach the same file: by the file itself (device and
// inode) where both exist, so a link or another spelling of the name is
// caught; by the path the links lead to otherwise.
bool sameFile(const QString &a, const QString &b)
{
#ifdef Q_OS_UNIX
    struct stat sa = {};
    struct stat sb = {};
    // stat follows links and fails for a missing file; the comparison by path below then decides.
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
        ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
    const QString ca = QFileInfo(a).canonicalFilePath();
    // The canonical path of a missing file is empty. Without the check, two different missing
    // files would count as the same.
    return (!ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath()) ||
           QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

void saveFile(QSize size, const PlotRender &render, const PlotTable &table,
              OperatorDialogs &dialogs, const QString &inUse)
{
    const QString name = dialogs.saveFileName(
        AppTexts::SavePlotTitle, {AppTexts::PngFilter, AppTexts::PdfFilter, AppTexts::CsvFilter});
    // No name means nothing to save, so this ends without a message.
    if (name.isEmpty())
        return;
    // Checked before writing, because the commit would replace the file the program still has in
    // use.
    if (!inUse.isEmpty() && sameFile(name, inUse)) {
        dialogs.message(AppTexts::plotSaveFailed(name, AppTexts::PlotOverLogFile),
                        AppTexts::SavePlotTitle);
        return;
    }
    if (const std::optional<QString> reason = writeFile(size, render, table, name))
        dialogs.message(AppTexts::plotSaveFailed(name, *reason), AppTexts::SavePlotTitle);
}

} // namespace

QSize shownSize(const QWidget &plot)
{
    // At least 1 px each way, since writePng divides by the width.
    return {std::max(plot.width(), 1), std::max(plot.height(), 1)};
}

std::optional<QString> writePlot(const PlotPicture &plot, const QString &fileName)
{
    return writeFile(plot.size, plot.render, plot.table, fileName);
}

void savePlot(const PlotPicture &plot, OperatorDialogs &dialogs, const QString &inUse)
{
    saveFile(plot.size, plot.render, plot.table, dialogs, inUse);
}

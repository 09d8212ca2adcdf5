// SPDX-License-Identifier: GPL-3.0-or-later
// A day of points at one a second, saved as CSV, PNG and PDF: how long the
// window is held while the file is written, and how large the table is.
// Prints "name: value" lines.
#include "benchutil.h"
#include "benchwindow.h"
#include "ui/main/plotsaver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    WindowFixture program{QString(), WindowFixture::StartLater};
    startAtNoon(program);
    fillDay(program);
    Graph *g = graphOf(program);
    g->redrawNow();

    QTemporaryDir dir;
    for (const char *suffix : {"csv", "png", "pdf"}) {
        const QString name = dir.filePath(QStringLiteral("trend.") + QLatin1String(suffix));
        std::vector<double> runs;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            if (writePlot(*g, name)) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(name));
                return 1;
            }
            runs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        std::printf("saveplot_day_%s_ms_median: %.1f\n", suffix, percentile(runs, 0.5));
        std::printf("saveplot_day_%s_kb: %.0f\n", suffix,
                    static_cast<double>(QFileInfo(name).size()) / 1024.0);
    }
    return 0;
}

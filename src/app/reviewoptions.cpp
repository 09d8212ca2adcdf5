// SPDX-License-Identifier: GPL-3.0-or-later
#include "reviewoptions.h"

#include "ui/reviewwindows.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace {
const QString ReviewOption = QStringLiteral("review");
} // namespace

void addReviewOptions(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(
        ReviewOption,
        QStringLiteral("Opens the log file FILE in a review window; may be given more than once."),
        QStringLiteral("FILE")));
}

QStringList reviewFiles(const QCommandLineParser &parser)
{
    return parser.values(ReviewOption);
}

void openReviewWindows(const QCommandLineParser &parser, ReviewWindows &windows)
{
    for (const QString &file : reviewFiles(parser))
        windows.open(file);
}

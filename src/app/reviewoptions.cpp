// SPDX-License-Identifier: GPL-3.0-or-later
#include "reviewoptions.h"

#include "ui/review/logreviews.h"
#include "ui/review/reviewwindow.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QTimer>

namespace {
const QString ReviewOption = QStringLiteral("review");
} // namespace

void addReviewOptions(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(
        ReviewOption,
        QStringLiteral("Opens the log file FILE in a review window; may be given more than once. "
                       "Without --port, --demo or --mqtt only the review windows open: no main "
                       "window, no port."),
        QStringLiteral("FILE")));
}

QStringList reviewFiles(const QCommandLineParser &parser)
{
    return parser.values(ReviewOption);
}

void openLogReviews(const QStringList &files, LogReviews &windows)
{
    for (const QString &file : files)
        windows.open(file);
}

ReviewAlone::ReviewAlone(OperatorDialogs &dialogs, QObject *parent)
    : QObject(parent), m_windows(new LogReviews(dialogs, this))
{
}

ReviewAlone::~ReviewAlone() = default;

void ReviewAlone::open(const QStringList &files)
{
    for (const QString &file : files) {
        ReviewWindow *window = m_windows->open(file);
        // A window goes when it is closed or when its file could not be read
        // (after its box); the list forgets it once it is gone.
        connect(window, &QObject::destroyed, this,
                [this] { QTimer::singleShot(0, this, &ReviewAlone::checkLeft); });
    }
    QTimer::singleShot(0, this, &ReviewAlone::checkLeft);
}

void ReviewAlone::checkLeft()
{
    if (m_told || !m_windows->windows().isEmpty())
        return;
    m_told = true;
    emit lastClosed();
}

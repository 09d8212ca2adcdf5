// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class QCommandLineParser;
class ReviewWindows;

// "--review FILE", which may be given more than once: each file opens in a
// review window of its own beside the main window.
void addReviewOptions(QCommandLineParser &parser);
// The files given, in order; the parser has processed the arguments.
QStringList reviewFiles(const QCommandLineParser &parser);
// Opens a review window for each file given.
void openReviewWindows(const QCommandLineParser &parser, ReviewWindows &windows);

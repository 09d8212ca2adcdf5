// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/common/plotfile.h"

class Graph;

// "Save Plot...": the trend as it is shown, or every point it holds.
void savePlot(Graph &graph, OperatorDialogs &dialogs, const QString &inUse = {});
std::optional<QString> writePlot(Graph &graph, const QString &fileName);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/modules.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>

class LineStatistics;

// One of the Line window's tables as a model over the statistics: the cells
// are made when a view asks for them, from the statistics as they stand, so
// a refresh is one row-count change and one dataChanged, whatever the line
// did in between.
class LineTableModel : public QAbstractTableModel
{
public:
    enum class Table
    {
        Modules, // one row a module, in the statistics' order
        Outages, // the losses of the line, newest first
        Traffic, // the last exchanges, newest first
    };
    using FaultNow = std::function<bool(Module)>;

    LineTableModel(Table table, const LineStatistics &statistics, FaultNow fault,
                   QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Tells the views the statistics changed: rows added or taken away at
    // the end, every cell possibly new.
    void refresh();

    // A text as wide as the widest a column shows, for its width.
    QString sample(int column) const;

private:
    QString cell(int row, int column) const;
    bool isCount(int column) const;
    int rowsNow() const;

    Table m_table;
    const LineStatistics &m_stats;
    FaultNow m_fault;
    QStringList m_titles;
    int m_rows = 0;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/quantities.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSortFilterProxyModel>
#include <QStringList>

class FleetService;
struct StationSnapshot;

// One row per station the broker has told of, in the order first heard;
// FleetSortModel puts the worst first.
class FleetTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        StationColumn,
        PresenceColumn,
        ModeColumn,
        LineColumn,
        PhColumn,
        PhTempColumn,
        Therm1Column,
        Therm2Column,
        Therm3Column,
        FlowColumn,
        AlarmsColumn,
        UnacknowledgedColumn,
        CalibrationColumn,
        LastMessageColumn,
        DamagedColumn,
        ColumnCount
    };
    // How bad a station stands, lower is worse: what the rows sort by.
    static constexpr int SeverityRole = Qt::UserRole + 1;
    static constexpr int StationRole = Qt::UserRole + 2;

    explicit FleetTableModel(FleetService &service, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // offline, silent, unacknowledged high, medium, low, in alarm high,
    // medium, low, the line not open, a damaged payload, the rest.
    int severity(const StationSnapshot &s) const;

private:
    void stationsChanged(const QStringList &stations);
    QString text(const StationSnapshot &s, int column) const;
    std::optional<Quantity> quantityOf(int column) const;

    FleetService &m_service;
    QStringList m_rows;
    QHash<QString, int> m_rowOf;
};

// The worst first, then by name; only the stations whose name holds the
// filter's text.
class FleetSortModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};

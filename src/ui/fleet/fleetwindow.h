// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

class FleetDetail;
class FleetService;
class FleetSortModel;
class FleetTableModel;
class QLabel;
class QLineEdit;
class QTableView;

// Every station one broker serves, a row each, the worst first: offline,
// silent, unacknowledged alarms by priority, alarms in alarm, the line not
// open. The filter keeps the stations whose name holds its text; Enter on a
// row opens that station's detail.
class FleetWindow : public QWidget
{
    Q_OBJECT
public:
    // Rows the window is made tall enough for at first.
    static constexpr int ShownRows = 50;

    explicit FleetWindow(FleetService &service, QWidget *parent = nullptr);

    QTableView *table() const { return m_table; }
    // The station's detail, opened or brought forward.
    FleetDetail *openDetail(const QString &station);
    FleetDetail *detail(const QString &station) const;

signals:
    // For whoever measures the window: the rows were painted.
    void painted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showConnection(bool connected, const QString &why);

    FleetService &m_service;
    FleetTableModel *m_model;
    FleetSortModel *m_sorted;
    QLineEdit *m_filter;
    QTableView *m_table;
    QLabel *m_status;
    QList<QPointer<FleetDetail>> m_details;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fleet/fleetcommand.h"

#include <QHash>
#include <QWidget>
#include <chrono>
#include <functional>

class FleetService;
class QCPGraph;
class QCustomPlot;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// One station of the fleet: its trend since the fleet window opened, the
// alarms it has published as not normal (the columns and keys of the
// station's own alarm list), its line's statistics, and the answers to its
// alarms sent to it over the broker, each with the result the station gave.
class FleetDetail : public QWidget
{
    Q_OBJECT
public:
    // Asks the operator for a shelf's time and note; false when cancelled.
    using AskShelf = std::function<bool(QWidget *parent, int *minutes, QString *note)>;
    static bool askShelfInDialog(QWidget *parent, int *minutes, QString *note);

    FleetDetail(FleetService &service, const QString &station, QWidget *parent = nullptr);

    QString station() const { return m_station; }
    void setAskShelf(AskShelf ask) { m_askShelf = std::move(ask); }
    QTableWidget *alarmTable() const { return m_alarms; }

private:
    void refresh();
    void refreshAlarms();
    void refreshTrend();
    void enableForSelection();
    QStringList selectedTags() const;
    void send(const QString &action, const QString &tag, int minutes = 0, const QString &note = {});
    void shelveSelected();
    void tell(const QString &text);

    FleetService &m_service;
    QString m_station;
    QCustomPlot *m_plot;
    QCPGraph *m_graphs[3];
    QTableWidget *m_alarms;
    QLabel *m_empty;
    QPlainTextEdit *m_line;
    QLabel *m_result;
    QPushButton *m_ack;
    QPushButton *m_ackAll;
    QPushButton *m_shelve;
    QStringList m_chosen;
    bool m_refreshing = false;
    qint64 m_trendShownMs = 0;
    // The commands sent from here that wait for their result, by request id.
    QHash<QString, QString> m_waiting;
    AskShelf m_askShelf = &FleetDetail::askShelfInDialog;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calibration/calibrationhistory.h"
#include "calibration/electrodelife.h"
#include "calibration/electrodeusage.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>

class HistoryPlot;
class OperatorDialogs;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTableView;

// The calibrations of the history as table rows, each with its change from
// the previous calibration of the same electrode.
class HistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        Time,
        Operator,
        Electrode,
        Method,
        Slope,
        Offset,
        DeltaSlope,
        DeltaOffset,
        AsFound,
        Check,
        Note,
        Columns
    };
    struct Row
    {
        CalibrationRecord record;
        std::optional<double> deltaSlope;  // percentage points
        std::optional<double> deltaOffset; // mV at the electrode
    };

    explicit HistoryModel(QObject *parent = nullptr);
    // Every record, in file order; electrode empty with all = true shows all.
    void setRecords(const QList<CalibrationRecord> &records, const QString &electrode, bool all);
    void setDeltaLimits(double slopePercent, double offsetMv);
    const Row &row(int index) const { return m_rows[index]; }
    bool beyondLimits(const Row &row, Column column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<Row> m_rows;
    double m_deltaSlope = 3;
    double m_deltaOffset = 15;
};

// "History..." of the calibration window: one row per calibration of the
// electrode shown (or of all), slope and offset over time, the change from
// the previous calibration with a warning beyond the limits the operator
// sets, and the certificate of a record.
class HistoryWindow : public QWidget
{
    Q_OBJECT
public:
    // usage: an electrode's counters, where the run keeps them.
    using UsageSource = std::function<std::optional<ElectrodeUsage>(const QString &electrode)>;
    HistoryWindow(CalibrationHistory &history, OperatorDialogs &dialogs, const QString &electrode,
                  QWidget *parent = nullptr, UsageSource usage = {});

    // Reads the history file again (a Save while the window is open).
    void reload();

private:
    void showElectrode();
    void deltaLimitsEdited();
    void printCertificate();
    void showLife(const std::optional<QString> &electrode,
                  const std::optional<ElectrodeLife> &life);

    CalibrationHistory &m_history;
    OperatorDialogs &m_dialogs;
    UsageSource m_usage;
    QList<CalibrationRecord> m_records;
    HistoryModel *m_model;
    QComboBox *cboElectrode = nullptr;
    QDoubleSpinBox *spnDeltaSlope = nullptr;
    QDoubleSpinBox *spnDeltaOffset = nullptr;
    QLabel *lblChain = nullptr;
    HistoryPlot *pltHistory = nullptr;
    QLabel *lblLife = nullptr;
    QTableView *tblHistory = nullptr;
    QComboBox *cboPaper = nullptr;
    QPushButton *cmdCertificate = nullptr;
    QLabel *lblHistoryStatus = nullptr;
};

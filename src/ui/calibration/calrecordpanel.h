// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QGroupBox>
#include <functional>

class CalibrationSession;
class OperatorDialogs;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
enum class BufferTemperature;

// The calibration window's "Record" group: what the next Save records beside
// the coefficients (the as-found check, the electrode's calibration interval,
// a note), the electrode check of the coefficients in the fields against the
// limits, and the way to the history.
class CalRecordPanel : public QGroupBox
{
    Q_OBJECT
public:
    // temperatureSource: where the buffer points' temperature comes from,
    // which the as-found check takes too.
    CalRecordPanel(CalibrationSession &session, OperatorDialogs &dialogs,
                   std::function<BufferTemperature()> temperatureSource, QWidget *parent = nullptr);

    // The window's load put the stored calibration into the fields.
    void loaded();
    // The offset or slope field changed: the electrode check follows.
    void showCheck();
    // The interval the electrode's as-found errors suggest, and why; the
    // serial number or an as-found check changed.
    void showSuggestion();

signals:
    void historyRequested();

private:
    void checkAsFound();
    void intervalEdited();
    void showInterval();

    CalibrationSession &m_session;
    OperatorDialogs &m_dialogs;
    std::function<BufferTemperature()> m_temperatureSource;
    QComboBox *cboAsFoundBuffer = nullptr;
    QLineEdit *txtAsFoundPh = nullptr;
    QPushButton *cmdAsFound = nullptr;
    QLabel *lblAsFound = nullptr;
    QSpinBox *spnInterval = nullptr;
    QComboBox *cboIntervalUnit = nullptr;
    QLabel *lblIntervalSuggestion = nullptr;
    QPushButton *cmdTakeInterval = nullptr;
    QLineEdit *txtNote = nullptr;
    QLabel *lblElectrodeCheck = nullptr;
    QPushButton *cmdHistory = nullptr;
};

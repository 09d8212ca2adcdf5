// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

struct MeasurementRecord;
class CalibrationDisplay;
class CoefficientStore;
class MeasurementDisplay;
class SerialLink;
class TwoStateButton;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimer;

// The pH calibration window: edits, saves and reloads the probe's offset,
// slope, serial number and calibration date, and reads the probe once a
// second through the calibration module at the calibration line settings.
// It takes the port over while open and gives it back at the normal line
// settings when it closes. Modeless; it deletes itself on close, so each
// opening loads the stored calibration afresh.
class frmCalKolmira : public QWidget
{
    Q_OBJECT
public:
    // Runs the window's load: the port is closed at the calibration line
    // settings and the stored calibration reaches the fields and the record.
    frmCalKolmira(MeasurementRecord &record, SerialLink &link, CoefficientStore &store,
                  MeasurementDisplay &display, CalibrationDisplay &calDisplay,
                  QWidget *parent = nullptr);

    // "pH Calibration" while the window is open.
    void bringForward();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void load();
    void setField(QLineEdit *field, const QString &text);
    void fieldChanged(QLineEdit *field);
    void Command1_Click();
    void CWcal_enable_ValueChanged(bool on);
    void switchReadsOff();
    void tmrCal_Timer();

    MeasurementRecord &m_rec;
    SerialLink &m_link;
    CoefficientStore &m_store;
    MeasurementDisplay &m_display;
    CalibrationDisplay &m_calDisplay;
    // Set once the window is on its way out, so that the line is given back
    // only once whichever way the closing began.
    bool m_closing = false;

    QGroupBox *Frame1 = nullptr;
    QLineEdit *txtOffset = nullptr;
    QLineEdit *txtSlope = nullptr;
    QLineEdit *txtSerialNum = nullptr;
    QLineEdit *txtCalTemp = nullptr;
    QDateEdit *DTPicker1 = nullptr;
    QPushButton *Command1 = nullptr;
    TwoStateButton *CWcal_enable = nullptr;
    QTimer *tmrCal = nullptr;
};

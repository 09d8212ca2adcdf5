// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

class BufferPanel;
class CalRecordPanel;
class HistoryWindow;
class CalibrationSession;
enum class ReadsState;
class OperatorDialogs;
class TwoStateButton;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;

// The pH calibration window: shows and edits the probe's offset, slope,
// serial number and calibration date, switches the calibration reads, and
// works out offset and slope from buffer points.
// The calibration session does the work (the line, the reads, the record and
// the store); the window shows the fields and forwards what the operator
// does. Modeless; it deletes itself on close, so each opening loads the
// stored calibration afresh.
class frmCalKolmira : public QWidget
{
    Q_OBJECT
public:
    // Runs the window's load: the session takes the line at the calibration
    // settings and the stored calibration reaches the fields and the record.
    frmCalKolmira(CalibrationSession &session, OperatorDialogs &dialogs, QWidget *parent = nullptr);

    // "pH Calibration" while the window is open.
    void bringForward();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls(OperatorDialogs &dialogs);
    void buildRecordPanel(OperatorDialogs &dialogs, int top, int gap);
    void load();
    void setField(QLineEdit *field, const QString &text);
    void fieldChanged(QLineEdit *field);
    void CWcal_enable_ValueChanged(bool on);
    void showReadsState(ReadsState state);
    void readsEnded();

    CalibrationSession &m_session;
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
    BufferPanel *fraBuffers = nullptr;
    CalRecordPanel *fraRecord = nullptr;
    QPointer<HistoryWindow> m_historyWindow;
};

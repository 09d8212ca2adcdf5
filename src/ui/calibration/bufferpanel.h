// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QGroupBox>
#include <array>
#include <functional>

#include "calibration/buffercalibration.h"

class CalibrationSession;
class OperatorDialogs;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The calibration window's "Buffers" group: up to three points, each taken
// in a standard buffer (or the operator's own) from the settled calibration
// reads, and the offset and slope they give. Taking and the arithmetic are
// the session's; this shows them and asks the operator.
class BufferPanel : public QGroupBox
{
    Q_OBJECT
public:
    BufferPanel(CalibrationSession &session, OperatorDialogs &dialogs, QWidget *parent = nullptr);

    // Shows the session's points and result afresh (the window's load has
    // cleared them).
    void showAll();
    // Where the points' temperature comes from now.
    BufferTemperature temperatureSource() const;

signals:
    // "Apply": the offset and slope for the coefficient fields.
    void applied(double offset, double slope);

private:
    struct Row
    {
        QComboBox *buffer = nullptr;
        QLineEdit *ownPh = nullptr;
        QPushButton *take = nullptr;
        QLabel *millivolts = nullptr;
        QLabel *celsius = nullptr;
    };

    void buildControls();
    Buffer chosenBuffer(int index) const;
    void choiceChanged(int index);
    void take(int index);
    void apply();
    void showReadsOn(bool on);
    void showStability();
    void showPoint(int index);
    void showResult();

    CalibrationSession &m_session;
    OperatorDialogs &m_dialogs;
    std::array<Row, BufferCalibration::Points> m_rows;
    QComboBox *cboBufferTemp = nullptr;
    QLabel *lblStability = nullptr;
    QPushButton *cmdApply = nullptr;
    QPushButton *cmdClearBuffers = nullptr;
    QLabel *lblBufferResult = nullptr;
};

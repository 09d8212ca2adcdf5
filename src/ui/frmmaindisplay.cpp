// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window shows of the model, and what logging and calibration
// write to it.
#include "apptexts.h"
#include "frmmain.h"
#include "frmmainlayout.h"
#include "measure/monitormodel.h"
#include "statuspanel.h"
#include "widgets/slide.h"
#include "widgets/twostatebutton.h"

#include <QAction>
#include <QLabel>
#include <QRadioButton>

void frmMain::bind(MonitorModel &model)
{
    for (std::size_t i = 0; i < ReadoutCount; ++i) {
        const auto r = static_cast<Readout>(i);
        setReadout(r, model.readoutText(r));
    }
    connect(&model, &MonitorModel::readoutChanged, this, &frmMain::setReadout);
    connect(&model, &MonitorModel::barChanged, this, &frmMain::setBar);
    connect(&model, &MonitorModel::barCleared, this, &frmMain::clearBar);
    // Shown only: a switch that the operator pressed already stands so, and
    // one the program switched must not be echoed back as the operator's.
    connect(&model, &MonitorModel::channelChanged, this,
            [this](Channel c, bool on) { channelSwitch(c)->showValue(on); });
    connect(&model, &MonitorModel::plottingChanged, this,
            [this](bool on) { button(FrmMainLayout::ButtonId::Plot)->showValue(on); });
    connect(&model, &MonitorModel::thermistorChanged, this, [this](OptionIndex i) {
        if (i >= 0 && static_cast<std::size_t>(i) < optTherm.size())
            optTherm[static_cast<std::size_t>(i)]->setChecked(true);
    });
}

void frmMain::setReadout(Readout readout, const QString &text)
{
    m_readouts[static_cast<std::size_t>(readout)]->setText(text);
}

void frmMain::setBar(Bar bar, double value)
{
    m_bars[static_cast<std::size_t>(bar)]->setValue(value);
}

void frmMain::clearBar(Bar bar)
{
    m_bars[static_cast<std::size_t>(bar)]->setValueWithoutPeakHold(0);
}

void frmMain::appendToFirstPanel(const QString &text)
{
    if (m_firstPanelNote) {
        m_firstPanelNote = false;
        panel(1)->setText(QString());
    }
    panel(1)->setText(panel(1)->text() + text);
}

void frmMain::showNote(const QString &note)
{
    panel(1)->setText(note);
    m_firstPanelNote = true;
}

void frmMain::showLogging(bool logging)
{
    panel(4)->setText(logging ? AppTexts::LoggingOn : AppTexts::LoggingOff);
    panel(4)->setPicture(
        loadPicture(logging ? QStringLiteral("greenlight.bmp") : QStringLiteral("redlight.bmp")));
    m_logSetup->setEnabled(!logging);
    m_logStop->setEnabled(logging);
}

void frmMain::setPhSwitchEnabled(bool enabled)
{
    channelSwitch(Channel::Ph)->setEnabled(enabled);
}

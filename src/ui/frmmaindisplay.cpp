// SPDX-License-Identifier: GPL-3.0-or-later
// What the measurement side, logging and calibration write to the main
// window.
#include "apptexts.h"
#include "frmmain.h"
#include "frmmainlayout.h"
#include "statuspanel.h"
#include "widgets/slide.h"
#include "widgets/twostatebutton.h"

#include <QAction>
#include <QLabel>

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

void frmMain::showChannelOff(Channel channel)
{
    // Only shown: the poller has switched the channel off itself.
    channelSwitch(channel)->showValue(false);
}

QString frmMain::litersText() const
{
    return m_readouts[static_cast<std::size_t>(Readout::Liters)]->text();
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

void frmMain::showPlotOff()
{
    button(FrmMainLayout::ButtonId::Plot)->showValue(false);
}

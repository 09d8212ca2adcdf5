// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window shows of the model, and what logging and calibration
// write to it.
#include "core/apptexts.h"
#include "frmmain.h"
#include "frmmainlayout.h"
#include "measure/linestatistics.h"
#include "measure/monitormodel.h"
#include "ui/common/elidedlabel.h"
#include "ui/common/statuspanel.h"
#include "ui/widgets/readoutlabel.h"
#include "ui/widgets/slide.h"
#include "ui/widgets/twostatebutton.h"

#include <QAction>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>

// Copies the present read-out texts first, then follows the model's signals. Call it once per
// window, since a second call would add connections beside the first ones. The window keeps a
// plain pointer to the model and does not own it.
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
        // The index is checked before use: -1 or 3 leaves the present choice standing.
        // setChecked() does not cause clicked, so thermistorChosen is not emitted.
        if (i >= 0 && static_cast<std::size_t>(i) < optTherm.size())
            optTherm[static_cast<std::size_t>(i)]->setChecked(true);
    });
    // Must be set before showWatch() below, which reads everything through this pointer.
    m_model = &model;
    connect(&model, &MonitorModel::freshnessChanged, this, &frmMain::showFreshness);
    connect(&model, &MonitorModel::modeChanged, this, &frmMain::showWatch);
    connect(&model, &MonitorModel::modeRequested, this, &frmMain::showWatch);
    connect(&model, &MonitorModel::lineStateChanged, this, &frmMain::showWatch);
    connect(&model, &MonitorModel::moduleFaultChanged, this, &frmMain::showWatch);
    showWatch();
}

// Marks a quantity's read-out, and its bar if it has one, as stale or fresh. A fresh reading
// leaves the tip empty, which removes the earlier one.
void frmMain::showFreshness(Quantity quantity, bool fresh)
{
    const QuantitySpec &spec = quantitySpec(quantity);
    QString tip;
    if (!fresh) {
        const std::optional<QDateTime> last = m_model->lastAccepted(quantity);
        if (!last) {
            tip = QStringLiteral("No valid reading yet");
        } else {
            // The age runs to the model's last tick, not to the clock: a reading at 12:00:00 and a
            // tick at 12:00:45 give 45 s. The tip keeps that figure until this method runs again.
            const qint64 age = last->secsTo(m_model->lastTick());
            tip = QStringLiteral("Stale: no valid reading for %1 s, the last at %2")
                      .arg(age)
                      .arg(QLocale().toString(last->time(), QLocale::LongFormat));
        }
    }
    // The array is typed as QLabel, but buildGroups() stores only ReadoutLabel objects in it, so
    // the unchecked cast holds. It would break if another kind of label were put there.
    auto *readout = static_cast<ReadoutLabel *>(m_readouts[static_cast<std::size_t>(spec.readout)]);
    readout->setStale(!fresh);
    readout->setToolTip(tip);
    if (spec.hasBar) {
        Slide *bar = m_bars[static_cast<std::size_t>(spec.bar)];
        bar->setStale(!fresh);
        bar->setToolTip(tip);
    }
}

void frmMain::setReadoutAlarm(Readout readout, const QColor &color)
{
    static_cast<ReadoutLabel *>(m_readouts[static_cast<std::size_t>(readout)])
        ->setAlarmColor(color);
}

// Rebuilds the whole text from the model each time, so the signals that lead here need not say
// what changed. The menu item shows the requested mode and the label follows the actual one; the
// two can differ.
void frmMain::showWatch()
{
    m_unattended->setChecked(m_model->requestedMode() == WatchMode::Unattended);
    m_watch->setVisible(m_model->mode() == WatchMode::Unattended);
    // Attended, faults are not listed and the label is hidden. A log note stays in m_logNote and
    // shows once the mode is unattended.
    if (m_model->mode() == WatchMode::Attended) {
        m_watch->setStatusText(AppTexts::AttendedMode);
        return;
    }
    QStringList wrong;
    const LineState line = m_model->lineState();
    if (line == LineState::Lost)
        wrong << QStringLiteral("line lost");
    else if (line == LineState::Closed)
        wrong << QStringLiteral("line closed");
    QStringList modules;
    for (Module m : m_model->modulesInFault())
        modules << LineStatistics::moduleName(m);
    if (!modules.isEmpty())
        wrong << QStringLiteral("no reply from ") + modules.join(QStringLiteral(", "));
    if (!m_logNote.isEmpty())
        wrong << m_logNote;
    // The parts are joined in a fixed order. A lost line and two silent modules A and B read,
    // after the mode's name, ": line lost; no reply from A, B".
    m_watch->setStatusText(wrong.isEmpty() ? AppTexts::UnattendedMode
                                           : AppTexts::UnattendedMode + QStringLiteral(": ") +
                                                 wrong.join(QStringLiteral("; ")));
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
    // Goes around the peak hold, because this zero stands for a cleared bar and is not a reading.
    m_bars[static_cast<std::size_t>(bar)]->setValueWithoutPeakHold(0);
}

// Adds to what the panel shows without a separator: "a" and then "b" gives "ab", so callers bring
// their own spacing. A note from showNote() is wiped first, and only once, as the flag is cleared
// with it.
void frmMain::appendToFirstPanel(const QString &text)
{
    if (m_firstPanelNote) {
        m_firstPanelNote = false;
        panel(StatusSlot::Note)->setText(QString());
    }
    panel(StatusSlot::Note)->setText(panel(StatusSlot::Note)->text() + text);
}

// Replaces the panel's whole text, including anything logging has added, and sets the flag that
// makes the next append start afresh.
void frmMain::showNote(const QString &note)
{
    panel(StatusSlot::Note)->setText(note);
    m_firstPanelNote = true;
}

void frmMain::showLogging(bool logging)
{
    panel(StatusSlot::Logging)->setText(logging ? AppTexts::LoggingOn : AppTexts::LoggingOff);
    panel(StatusSlot::Logging)
        ->setPicture(loadPicture(logging ? QStringLiteral("greenlight.bmp")
                                         : QStringLiteral("redlight.bmp")));
    m_logSetup->setEnabled(!logging);
    m_logStop->setEnabled(logging);
}

void frmMain::showLogNote(const QString &note)
{
    m_logNote = note;
    // Before bind() there is no model to read. The note is kept all the same, and the showWatch()
    // call at the end of bind() picks it up.
    if (m_model)
        showWatch();
}

void frmMain::setPhSwitchEnabled(bool enabled)
{
    channelSwitch(Channel::Ph)->setEnabled(enabled);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "calrecordpanel.h"

#include "calibration/calibrationsession.h"
#include "calibration/electrodelimits.h"
#include "core/apptexts.h"
#include "core/operatordialogs.h"
#include "measure/measurementrecord.h"
#include "measure/textforms.h"
#include "settings/settings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Builds the controls that feed the calibration session and shows what the session makes of them.
// The spin box, the unit box and the note push their values into the session as they change, and
// the labels are redrawn from it. The session holds the interval in hours and the panel keeps no
// copy. loaded() has to follow a load of the stored calibration, since it gives the interval field
// its range and value and clears the last check's text. Where code fills the interval field its
// signals are blocked, so that showing a value does not store it.
constexpr Buffer AsFoundChoices[] = {Buffer::Ph7_00, Buffer::Ph4_01, Buffer::Ph10_01, Buffer::Own};
constexpr int HoursUnit = 0;
constexpr int DaysUnit = 1;

} // namespace

// The widgets are made and filled before any signal is connected, so adding items to the boxes
// runs no handler. The interval field keeps Qt's default range until loaded() calls
// showInterval(). temperatureSource is kept as a function and called at each check, so a source
// changed in between is followed.
CalRecordPanel::CalRecordPanel(CalibrationSession &session, OperatorDialogs &dialogs,
                               std::function<BufferTemperature()> temperatureSource,
                               QWidget *parent)
    : QGroupBox(QStringLiteral("Record"), parent), m_session(session), m_dialogs(dialogs),
      m_temperatureSource(std::move(temperatureSource))
{
    setObjectName(QStringLiteral("fraRecord"));
    auto *grid = new QGridLayout(this);

    grid->addWidget(new QLabel(QStringLiteral("As found:"), this), 0, 0);
    cboAsFoundBuffer = new QComboBox(this);
    cboAsFoundBuffer->setObjectName(QStringLiteral("cboAsFoundBuffer"));
    // The items go in the order of AsFoundChoices, because the box's index is later used to look
    // the buffer up there. nominalPh() is dereferenced for each choice but Own, so a choice added
    // to the array needs a nominal pH.
    for (Buffer b : AsFoundChoices)
        cboAsFoundBuffer->addItem(b == Buffer::Own ? QStringLiteral("Own:")
                                                   : numberToDecimals(*nominalPh(b), 2));
    txtAsFoundPh = new QLineEdit(this);
    txtAsFoundPh->setObjectName(QStringLiteral("txtAsFoundPh"));
    txtAsFoundPh->setMaximumWidth(
        txtAsFoundPh->fontMetrics().horizontalAdvance(QStringLiteral("00.000")) + 12);
    // Agrees with the box's starting item, index 0, which is not Own; the handler below opens the
    // field when Own is chosen.
    txtAsFoundPh->setEnabled(false);
    cmdAsFound = new QPushButton(QStringLiteral("Check"), this);
    cmdAsFound->setObjectName(QStringLiteral("cmdAsFound"));
    cmdAsFound->setToolTip(QStringLiteral("Reads the buffer with the coefficients in use before "
                                          "this calibration"));
    lblAsFound = new QLabel(this);
    lblAsFound->setObjectName(QStringLiteral("lblAsFound"));
    grid->addWidget(cboAsFoundBuffer, 0, 1);
    grid->addWidget(txtAsFoundPh, 0, 2);
    grid->addWidget(cmdAsFound, 0, 3);
    grid->addWidget(lblAsFound, 0, 4, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("Interval:"), this), 1, 0);
    spnInterval = new QSpinBox(this);
    spnInterval->setObjectName(QStringLiteral("spnInterval"));
    cboIntervalUnit = new QComboBox(this);
    cboIntervalUnit->setObjectName(QStringLiteral("cboIntervalUnit"));
    // The order has to agree with HoursUnit and DaysUnit, which are compared with this box's
    // index.
    cboIntervalUnit->addItems({QStringLiteral("hours"), QStringLiteral("days")});
    grid->addWidget(spnInterval, 1, 1);
    grid->addWidget(cboIntervalUnit, 1, 2, 1, 2);
    lblIntervalSuggestion = new QLabel(this);
    lblIntervalSuggestion->setObjectName(QStringLiteral("lblIntervalSuggestion"));
    lblIntervalSuggestion->setWordWrap(true);
    grid->addWidget(lblIntervalSuggestion, 1, 4, 1, 2);
    cmdTakeInterval = new QPushButton(QStringLiteral("Take"), this);
    cmdTakeInterval->setObjectName(QStringLiteral("cmdTakeInterval"));
    cmdTakeInterval->setToolTip(
        QStringLiteral("Records the suggested interval with the next Save"));
    grid->addWidget(cmdTakeInterval, 1, 6);

    grid->addWidget(new QLabel(QStringLiteral("Note:"), this), 2, 0);
    txtNote = new QLineEdit(this);
    txtNote->setObjectName(QStringLiteral("txtNote"));
    txtNote->setPlaceholderText(QStringLiteral("Recorded with the next Save"));
    grid->addWidget(txtNote, 2, 1, 1, 6);

    lblElectrodeCheck = new QLabel(this);
    lblElectrodeCheck->setObjectName(QStringLiteral("lblElectrodeCheck"));
    grid->addWidget(lblElectrodeCheck, 3, 0, 1, 6);
    cmdHistory = new QPushButton(QStringLiteral("History..."), this);
    cmdHistory->setObjectName(QStringLiteral("cmdHistory"));
    // Asked once, here: a session without a history leaves the button off for as long as the panel
    // lives.
    cmdHistory->setEnabled(m_session.history() != nullptr);
    grid->addWidget(cmdHistory, 3, 6);
    grid->setColumnStretch(5, 1);

    connect(cboAsFoundBuffer, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Qt gives index -1 when nothing is selected; the clamp turns that into the first choice.
        // The 3 is the array's last index and has to grow with it.
        txtAsFoundPh->setEnabled(AsFoundChoices[std::clamp(i, 0, 3)] == Buffer::Own);
    });
    connect(cmdAsFound, &QPushButton::clicked, this, &CalRecordPanel::checkAsFound);
    connect(spnInterval, &QSpinBox::valueChanged, this, &CalRecordPanel::intervalEdited);
    connect(cboIntervalUnit, &QComboBox::currentIndexChanged, this, [this](int unit) {
        // The same span in the other unit, as near as it goes.
        const auto hours = m_session.interval().count();
        // setRange() can move the value and setValue() changes it. Either would run
        // intervalEdited() halfway through, with the new unit already chosen and the old number
        // still in the field.
        const QSignalBlocker quiet(spnInterval);
        if (unit == DaysUnit) {
            spnInterval->setRange(1, static_cast<int>(LongestCalibrationInterval.count() / 24));
            // Adding 12 rounds to the nearest day, half a day upwards: 36 hours give 48 / 24 = 2
            // days, 35 give 47 / 24 = 1. Below 12 hours the division gives 0, which is raised to
            // 1.
            spnInterval->setValue(static_cast<int>(std::max<long>(1, (hours + 12) / 24)));
        } else {
            spnInterval->setRange(static_cast<int>(ShortestCalibrationInterval.count()),
                                  static_cast<int>(LongestCalibrationInterval.count()));
            spnInterval->setValue(static_cast<int>(hours));
        }
        // Stores what the field now shows, as the blocked signals did not. A change of unit can
        // therefore change the interval itself: 36 hours become 2 days and are stored as 48 hours,
        // and going back to hours shows 48.
        intervalEdited();
    });
    connect(txtNote, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_session.setNote(text); });
    connect(cmdHistory, &QPushButton::clicked, this, &CalRecordPanel::historyRequested);
    // A Save changes the electrode's interval and its checks.
    connect(&m_session, &CalibrationSession::recorded, this, &CalRecordPanel::showSuggestion);
    connect(cmdTakeInterval, &QPushButton::clicked, this, [this] {
        if (const std::optional<IntervalSuggestion> s = m_session.intervalSuggestion()) {
            // The suggestion is asked for again at the click, not remembered from the label.
            // showInterval() only displays the new interval, and showSuggestion() then marks it as
            // taken and turns the button off.
            m_session.setInterval(s->to);
            showInterval();
            showSuggestion();
        }
    });
}

// Without a suggestion the button is hidden and the label emptied. Otherwise "taken" is found by
// comparing the session's interval with the suggested one, so typing the same span by hand counts
// as taking it, and editing it away makes the button available again.
void CalRecordPanel::showSuggestion()
{
    const std::optional<IntervalSuggestion> s = m_session.intervalSuggestion();
    cmdTakeInterval->setVisible(s.has_value());
    if (!s) {
        lblIntervalSuggestion->clear();
        return;
    }
    const auto hours = s->to.count();
    // Whole days are named as days: 48 hours read "2 days", 36 read "36 hours".
    const QString span = hours % 24 == 0 ? QStringLiteral("%1 days").arg(hours / 24)
                                         : QStringLiteral("%1 hours").arg(hours);
    const bool taken = m_session.interval() == s->to;
    // The four texts go in with a single arg() call, so a percent sign in the reason is not
    // mistaken for a place marker.
    lblIntervalSuggestion->setText(
        QStringLiteral("%1 %2 suggested: %3%4")
            .arg(s->change == IntervalSuggestion::Change::Longer ? QStringLiteral("Longer,")
                                                                 : QStringLiteral("Shorter,"),
                 span, s->why(), taken ? QStringLiteral(" (taken)") : QString()));
    cmdTakeInterval->setEnabled(!taken);
}

void CalRecordPanel::loaded()
{
    // The session's interval is set first, because showInterval() displays it and showSuggestion()
    // compares the suggestion with it.
    m_session.setInterval(m_session.storedInterval());
    showInterval();
    // Clearing a note that holds text emits textChanged, which empties the session's note as well.
    txtNote->clear();
    lblAsFound->clear();
    showCheck();
    showSuggestion();
}

// Chooses the unit that shows the span without rounding: 168 hours appear as 7 days, 100 hours
// stay 100 hours. Both boxes are blocked, since their handlers would write to the session.
void CalRecordPanel::showInterval()
{
    const auto hours = m_session.interval().count();
    const bool days = hours % 24 == 0;
    const QSignalBlocker quietUnit(cboIntervalUnit);
    const QSignalBlocker quietValue(spnInterval);
    cboIntervalUnit->setCurrentIndex(days ? DaysUnit : HoursUnit);
    if (days)
        spnInterval->setRange(1, static_cast<int>(LongestCalibrationInterval.count() / 24));
    else
        spnInterval->setRange(static_cast<int>(ShortestCalibrationInterval.count()),
                              static_cast<int>(LongestCalibrationInterval.count()));
    // The value comes after the range, because a spin box cuts a value to the range it has at that
    // moment; a large number of hours would not survive a range left over from days.
    spnInterval->setValue(static_cast<int>(days ? hours / 24 : hours));
}

void CalRecordPanel::intervalEdited()
{
    // The session takes hours whatever the unit: 7 days are stored as 7 * 24 = 168.
    const int factor = cboIntervalUnit->currentIndex() == DaysUnit ? 24 : 1;
    m_session.setInterval(std::chrono::hours{spnInterval->value() * factor});
    showSuggestion();
}

void CalRecordPanel::showCheck()
{
    const MeasurementRecord &rec = m_session.record();
    QString problem;
    // The limits are read from the settings at each call, so a changed limit counts from the next
    // check on.
    const ElectrodeLimits limits = ElectrodeLimits::load(Settings(), &problem);
    const ElectrodeCheck c = checkElectrode(rec.PhOffset, rec.PhSlope, limits);
    const Verdict v = c.overall();
    lblElectrodeCheck->setText(
        QStringLiteral("Electrode: %1 (slope %2 %, offset %3 mV at the electrode)")
            .arg(verdictText(v), numberToDecimals(c.slopePercent, 1),
                 numberToSignedDecimals(c.electrodeOffsetMv, 1)));
    // Any verdict other than Pass or Warn is shown in red.
    lblElectrodeCheck->setStyleSheet(v == Verdict::Pass   ? QStringLiteral("color: #1a7f1a")
                                     : v == Verdict::Warn ? QStringLiteral("color: #b35900")
                                                          : QStringLiteral("color: #b00020"));
    // With no problem reported the text is empty, which removes a tooltip left by an earlier
    // check.
    lblElectrodeCheck->setToolTip(problem);
}

// Goes through three gates: the reads have to be on, unsettled reads need the operator's consent,
// and the session itself may refuse with a reason to show. A refusal leaves the previous result in
// the label.
void CalRecordPanel::checkAsFound()
{
    const Buffer buffer = AsFoundChoices[std::clamp(cboAsFoundBuffer->currentIndex(), 0, 3)];
    // Stays empty for a standard buffer. An own buffer's value is passed on as read from the
    // field, and the session's check decides whether to accept it.
    const std::optional<double> ownPh =
        buffer == Buffer::Own ? textToNumber(txtAsFoundPh->text()) : std::nullopt;
    const PointTemperature celsius = m_session.bufferTemperature(m_temperatureSource());
    if (!m_session.readsOn()) {
        m_dialogs.message(QStringLiteral("Switch the calibration reads on (\"Enable\") and put "
                                         "the electrode in the buffer first."),
                          AppTexts::AppTitle);
        return;
    }
    // The question quotes the span of the reads, so without a span it is not asked and the
    // session's check decides.
    if (!m_session.buffers().stable() && m_session.buffers().span()) {
        // The panel may be destroyed while the question is open. The pointer is null then, and it
        // is tested before any member is used again.
        const QPointer<CalRecordPanel> alive(this);
        const bool anyway = m_dialogs.question(
            BufferTexts::unstable(m_session.buffers().span().value_or(0)), AppTexts::AppTitle);
        if (!alive || !anyway)
            return;
    }
    if (const std::optional<QString> why = m_session.checkAsFound(buffer, ownPh, celsius)) {
        m_dialogs.message(*why, AppTexts::AppTitle);
        return;
    }
    // Relies on the session holding a result once its check has returned no reason.
    const AsFoundCheck &a = *m_session.asFound();
    lblAsFound->setText(QStringLiteral("read pH %1 in pH %2: error %3 pH")
                            .arg(numberToDecimals(a.readPh, 3), numberToDecimals(a.bufferPh, 3),
                                 numberToSignedDecimals(a.errorPh, 3)));
    showSuggestion();
}

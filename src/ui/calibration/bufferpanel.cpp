// SPDX-License-Identifier: GPL-3.0-or-later
#include "bufferpanel.h"

#include "calibration/calibrationsession.h"
#include "core/apptexts.h"
#include "core/operatordialogs.h"
#include "measure/decimalround.h"
#include "measure/textforms.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <algorithm>

namespace {

// The list's order in each point's buffer choice.
constexpr Buffer BufferChoices[] = {Buffer::Ph4_01, Buffer::Ph7_00, Buffer::Ph10_01, Buffer::Own};
// The usual order of a calibration: pH 7 first, then the acid and the base.
constexpr Buffer FirstChoice[] = {Buffer::Ph7_00, Buffer::Ph4_01, Buffer::Ph10_01};
// The coefficients as the fields show them: finer than a buffer's pH needs.
constexpr int CoefficientDecimals = 5;

// Lets the operator take a reading in each buffer and turns the points into an offset and a slope.
// The points live in the session's BufferCalibration and the widgets only mirror them, so a change
// to a point is followed by showPoint() and showResult(). The session's signals enable the Take
// buttons and keep the stability line current while reads run. take() stores a point after its
// checks; apply() fits the points, reports to the session and emits applied(). Points are indexed
// from 0, but their widgets are named from 1.
void named(QWidget *w, const char *name, int index)
{
    w->setObjectName(QString::fromLatin1(name) + QString::number(index + 1));
}

int choiceIndex(Buffer buffer)
{
    // The position in BufferChoices is also the index in the combo box: Ph7_00 gives 1. A buffer
    // missing from the list would give 4, one past the last entry.
    const auto *at = std::find(std::begin(BufferChoices), std::end(BufferChoices), buffer);
    return static_cast<int>(at - std::begin(BufferChoices));
}

} // namespace

BufferPanel::BufferPanel(CalibrationSession &session, OperatorDialogs &dialogs, QWidget *parent)
    : QGroupBox(QStringLiteral("Buffers"), parent), m_session(session), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("fraBuffers"));
    // Has to run before showAll(), which writes to the widgets made here.
    buildControls();
    showAll();
    connect(&m_session, &CalibrationSession::readsStarted, this, [this] {
        // The stability line was hidden while reads were off and may hold an old text, so it is
        // written anew as well.
        showReadsOn(true);
        showStability();
    });
    // Only the Take buttons and the stability line go; points already taken stay and can still be
    // applied.
    connect(&m_session, &CalibrationSession::readsEnded, this, [this] { showReadsOn(false); });
    connect(&m_session, &CalibrationSession::calibrationRead, this, &BufferPanel::showStability);
}

void BufferPanel::buildControls()
{
    // Row 0 holds the headings, rows 1 to 3 the points, and rows 4 to 6 the controls below. These
    // fixed rows and FirstChoice suit three points; a change to Points has to change them too.
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Buffer pH"), this), 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("mV"), this), 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("°C"), this), 0, 5);
    for (int i = 0; i < BufferCalibration::Points; ++i) {
        Row &r = m_rows[static_cast<std::size_t>(i)];
        grid->addWidget(new QLabel(QStringLiteral("%1.").arg(i + 1), this), i + 1, 0);
        r.buffer = new QComboBox(this);
        named(r.buffer, "cboBuffer", i);
        // Filled in the order of BufferChoices, because chosenBuffer() uses the combo's index to
        // look up that array. nominalPh() is dereferenced only for the fixed buffers, not for Own.
        for (Buffer b : BufferChoices)
            r.buffer->addItem(b == Buffer::Own ? QStringLiteral("Own:")
                                               : numberToDecimals(*nominalPh(b), 2));
        r.buffer->setCurrentIndex(choiceIndex(FirstChoice[i]));
        r.ownPh = new QLineEdit(this);
        named(r.ownPh, "txtOwnPh", i);
        r.ownPh->setMaximumWidth(
            r.ownPh->fontMetrics().horizontalAdvance(QStringLiteral("00.000")) + 12);
        r.take = new QPushButton(QStringLiteral("Take"), this);
        named(r.take, "cmdTake", i);
        r.millivolts = new QLabel(this);
        named(r.millivolts, "lblTakenMv", i);
        r.celsius = new QLabel(this);
        named(r.celsius, "lblTakenTemp", i);
        for (QLabel *l : {r.millivolts, r.celsius}) {
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Room for a long number, so the columns do not shift when a value appears or goes.
            l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("-00000.00")));
        }
        grid->addWidget(r.buffer, i + 1, 1);
        grid->addWidget(r.ownPh, i + 1, 2);
        grid->addWidget(r.take, i + 1, 3);
        grid->addWidget(r.millivolts, i + 1, 4);
        grid->addWidget(r.celsius, i + 1, 5);
        // Connected after the first choice is set, so that filling the combo does not run
        // choiceChanged() on a half-built row.
        connect(r.buffer, &QComboBox::currentIndexChanged, this, [this, i] { choiceChanged(i); });
        connect(r.ownPh, &QLineEdit::textChanged, this, [this, i] { choiceChanged(i); });
        connect(r.take, &QPushButton::clicked, this, [this, i] { take(i); });
        r.ownPh->setEnabled(chosenBuffer(i) == Buffer::Own);
    }

    grid->addWidget(new QLabel(QStringLiteral("Temp. from:"), this), 4, 0, 1, 2);
    cboBufferTemp = new QComboBox(this);
    cboBufferTemp->setObjectName(QStringLiteral("cboBufferTemp"));
    const std::pair<const char *, BufferTemperature> sources[] = {
        {"Temp. field", BufferTemperature::CalField},
        {"Thermistor 1", BufferTemperature::Therm1},
        {"Thermistor 2", BufferTemperature::Therm2},
        {"Thermistor 3", BufferTemperature::Therm3}};
    // The source travels as the item's data, so the entries can be reordered or renamed without
    // touching temperatureSource().
    for (const auto &[text, source] : sources)
        cboBufferTemp->addItem(QString::fromLatin1(text), QVariant::fromValue(source));
    grid->addWidget(cboBufferTemp, 4, 2, 1, 2);
    lblStability = new QLabel(this);
    lblStability->setObjectName(QStringLiteral("lblStability"));
    grid->addWidget(lblStability, 4, 4, 1, 2);

    cmdApply = new QPushButton(QStringLiteral("Apply"), this);
    cmdApply->setObjectName(QStringLiteral("cmdApply"));
    cmdClearBuffers = new QPushButton(QStringLiteral("Clear"), this);
    cmdClearBuffers->setObjectName(QStringLiteral("cmdClearBuffers"));
    grid->addWidget(cmdApply, 5, 1);
    grid->addWidget(cmdClearBuffers, 5, 3);
    lblBufferResult = new QLabel(this);
    lblBufferResult->setObjectName(QStringLiteral("lblBufferResult"));
    lblBufferResult->setWordWrap(true);
    // Room for the result and its warning line, so the group keeps its size.
    lblBufferResult->setMinimumHeight(3 * lblBufferResult->fontMetrics().lineSpacing());
    lblBufferResult->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(lblBufferResult, 6, 0, 1, 6);

    connect(cmdApply, &QPushButton::clicked, this, &BufferPanel::apply);
    connect(cmdClearBuffers, &QPushButton::clicked, this, [this] {
        // Drops the points only; the buffer choices and own pH texts stay for the next round.
        m_session.buffers().clearAll();
        showAll();
    });
}

Buffer BufferPanel::chosenBuffer(int index) const
{
    const int chosen = m_rows[static_cast<std::size_t>(index)].buffer->currentIndex();
    // A combo with no selection reports -1, which the clamp turns into 0, the first buffer,
    // instead of an index outside the array.
    return BufferChoices[std::clamp(chosen, 0, static_cast<int>(std::size(BufferChoices)) - 1)];
}

void BufferPanel::choiceChanged(int index)
{
    // A point belongs to the buffer it was taken in.
    const Row &r = m_rows[static_cast<std::size_t>(index)];
    r.ownPh->setEnabled(chosenBuffer(index) == Buffer::Own);
    // With no point taken there is nothing to drop. Otherwise any change of the buffer, even one
    // more character typed in the own pH, discards the point.
    if (!m_session.buffers().point(index))
        return;
    // Cleared first, as both calls below read the session's points.
    m_session.buffers().clear(index);
    showPoint(index);
    showResult();
}

void BufferPanel::take(int index)
{
    const Buffer buffer = chosenBuffer(index);
    // The own pH field counts only when Own is chosen; text left in it from before is ignored for
    // a fixed buffer.
    const std::optional<double> ownPh =
        buffer == Buffer::Own ? textToNumber(m_rows[static_cast<std::size_t>(index)].ownPh->text())
                              : std::nullopt;
    // Read once, so the check and the stored point use the same temperature even if the question
    // below stays open for a while.
    const PointTemperature celsius = m_session.bufferTemperature(temperatureSource());
    BufferCalibration &buffers = m_session.buffers();
    // Asked before the stability question, so the operator need not confirm a reading that would
    // be refused anyway.
    if (const std::optional<QString> why = buffers.refusal(index, buffer, ownPh, celsius)) {
        m_dialogs.message(*why, AppTexts::AppTitle);
        return;
    }
    if (!buffers.stable()) {
        // The reads go on while the operator answers, and the window may
        // close under the box.
        const QPointer<BufferPanel> alive(this);
        const bool anyway = m_dialogs.question(BufferTexts::unstable(buffers.span().value_or(0)),
                                               AppTexts::AppTitle);
        // The pointer is tested first: it turns null when the panel is destroyed, and then no
        // member may be touched.
        if (!alive || !anyway)
            return;
    }
    // Can still refuse after the check above, since reads went on while the question was open. On
    // refusal the row keeps what it showed.
    if (const std::optional<QString> why =
            buffers.take(index, buffer, ownPh, celsius, temperatureSource())) {
        m_dialogs.message(*why, AppTexts::AppTitle);
        return;
    }
    showPoint(index);
    showResult();
}

void BufferPanel::apply()
{
    const std::variant<QString, BufferFit> result = m_session.bufferFit();
    // The variant holds either the reason why no fit is possible or the fit itself.
    if (const QString *why = std::get_if<QString>(&result)) {
        m_dialogs.message(*why, AppTexts::AppTitle);
        return;
    }
    const BufferFit &fit = std::get<BufferFit>(result);
    // Shown before the refusal check, so the operator can see the figures that a refusal is about.
    lblBufferResult->setText(describeFit(fit));
    if (const std::optional<QString> why = m_session.applyRefusal(fit)) {
        m_dialogs.message(*why, AppTexts::AppTitle);
        return;
    }
    // Rounded once to five decimals and passed on in that form, so the session and the fields get
    // the same number: a slope of 1.0234567 goes out as 1.02346.
    const double offset = roundDecimal(fit.offset, CoefficientDecimals);
    const double slope = roundDecimal(fit.slope, CoefficientDecimals);
    // The session is told before the signal goes out, so whoever receives applied() finds it
    // already up to date.
    m_session.bufferApplied(fit, offset, slope);
    emit applied(offset, slope);
}

BufferTemperature BufferPanel::temperatureSource() const
{
    return cboBufferTemp->currentData().value<BufferTemperature>();
}

void BufferPanel::showAll()
{
    showReadsOn(m_session.readsOn());
    showStability();
    for (int i = 0; i < BufferCalibration::Points; ++i)
        showPoint(i);
    showResult();
}

void BufferPanel::showReadsOn(bool on)
{
    // A point can be taken only while reads come in, as it is made from them.
    for (const Row &r : m_rows)
        r.take->setEnabled(on);
    lblStability->setVisible(on);
}

void BufferPanel::showStability()
{
    const BufferCalibration &buffers = m_session.buffers();
    const std::optional<double> span = buffers.span();
    // No span yet means too few reads to judge, so the line tells how many have come since the
    // start.
    if (!span) {
        lblStability->setText(BufferTexts::settling(buffers.readsSinceStart()));
        // Removes the green or orange that an earlier state left on the label.
        lblStability->setStyleSheet({});
    } else if (buffers.stable()) {
        lblStability->setText(BufferTexts::stable(*span));
        lblStability->setStyleSheet(QStringLiteral("color: #1a7f1a"));
    } else {
        lblStability->setText(BufferTexts::unsettled(*span));
        lblStability->setStyleSheet(QStringLiteral("color: #b35900"));
    }
}

void BufferPanel::showPoint(int index)
{
    const Row &r = m_rows[static_cast<std::size_t>(index)];
    const std::optional<TakenPoint> &p = m_session.buffers().point(index);
    // Without a point both labels go blank, which is also how a cleared point disappears from its
    // row.
    r.millivolts->setText(p ? numberToDecimals(p->point.millivolts, 2) : QString());
    r.celsius->setText(p ? numberToDecimals(p->point.celsius, 1) : QString());
}

void BufferPanel::showResult()
{
    // What the points give so far; "Apply" puts it in the fields.
    const std::variant<QString, BufferFit> result = m_session.bufferFit();
    const BufferFit *fit = std::get_if<BufferFit>(&result);
    // Tells an untouched panel from an unfinished one: with no point the line stays blank, and
    // with one or more but no fit it gives the reason. That reason can be read from the variant
    // there because the fit has been ruled out.
    bool anyPoint = false;
    for (int i = 0; i < BufferCalibration::Points; ++i)
        anyPoint = anyPoint || m_session.buffers().point(i);
    lblBufferResult->setText(fit        ? describeFit(*fit)
                             : anyPoint ? std::get<QString>(result)
                                        : QString());
}

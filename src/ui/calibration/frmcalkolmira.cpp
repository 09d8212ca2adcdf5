// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmcalkolmira.h"

#include "bufferpanel.h"
#include "calibration/calibrationsession.h"
#include "calrecordpanel.h"
#include "core/apptexts.h"
#include "historywindow.h"
#include "measure/textforms.h"
#include "ui/common/twips.h"
#include "ui/widgets/twostatebutton.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace {

constexpr double CreationTemp = 14; // degrees Celsius, txtCalTemp at creation

template <typename W> W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The width the date picker needs to show every day of a year in its
// display form whole (two-digit days, the longest month name), with the
// blank a line edit keeps either side of its text and the calendar button;
// never less than the designed width.
int datePickerWidth(const QDateEdit *picker, int designed)
{
    const QFontMetrics fm(picker->font());
    int widest = 0;
    for (QDate d(2000, 1, 1); d.year() == 2000; d = d.addDays(1))
        widest = std::max(
            widest, fm.horizontalAdvance(picker->locale().toString(d, picker->displayFormat())));
    constexpr int lineEditMargins = 2 * 2 + 2; // px: a blank each side, the cursor
    QStyleOptionComboBox opt;
    opt.initFrom(picker);
    opt.editable = true;
    opt.frame = true;
    const QSize needed = picker->style()->sizeFromContents(
        QStyle::CT_ComboBox, &opt, QSize(widest + lineEditMargins, fm.height()), picker);
    return std::max(designed, needed.width());
}

} // namespace

frmCalKolmira::frmCalKolmira(CalibrationSession &session, OperatorDialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_session(session)
{
    setObjectName(QStringLiteral("frmCalKolmira"));
    setWindowTitle(AppTexts::CalibrationCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls(dialogs);
    load();
}

void frmCalKolmira::buildControls(OperatorDialogs &dialogs)
{
    Frame1 = named(new QGroupBox(QStringLiteral("Coefficients"), this), "Frame1");
    placeTw(Frame1, 120, 60, 3780, 2520);

    struct Row
    {
        const char *caption;
        const char *name;
    };
    static const Row rows[] = {{"Offset:", "txtOffset"},
                               {"Slope:", "txtSlope"},
                               {"S/N.:", "txtSerialNum"},
                               {"Temp.:", "txtCalTemp"},
                               {"Date:", "DTPicker1"}};
    QWidget *fields[5] = {};
    for (int i = 0; i < 5; ++i) {
        const int top = 300 + i * 420;
        auto *caption = new QLabel(QString::fromLatin1(rows[i].caption), Frame1);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        placeTw(caption, 120, top, 720, 312);
        if (i < 4)
            fields[i] = new QLineEdit(Frame1);
        else
            fields[i] = new QDateEdit(Frame1);
        fields[i]->setObjectName(QString::fromLatin1(rows[i].name));
        placeTw(fields[i], 900, top, 1440, 312);
    }
    txtOffset = static_cast<QLineEdit *>(fields[0]);
    txtSlope = static_cast<QLineEdit *>(fields[1]);
    txtSerialNum = static_cast<QLineEdit *>(fields[2]);
    txtCalTemp = static_cast<QLineEdit *>(fields[3]);
    DTPicker1 = static_cast<QDateEdit *>(fields[4]);
    DTPicker1->setCalendarPopup(true);
    DTPicker1->setDisplayFormat(shortDateFormat());
    // Fonts and month names differ; the row has room to the frame's edge.
    DTPicker1->resize(datePickerWidth(DTPicker1, DTPicker1->width()), DTPicker1->height());

    // The number in the operator's own decimal form, so that it converts
    // whatever the locale.
    txtCalTemp->setText(QLocale().toString(CreationTemp, 'f', 3));

    Command1 = named(new QPushButton(QStringLiteral("Save"), Frame1), "Command1");
    placeTw(Command1, 2520, 300, 1092, 732);

    CWcal_enable =
        named(new TwoStateButton(QStringLiteral("Disable"), QStringLiteral("Enable"), this),
              "CWcal_enable");
    placeTw(CWcal_enable, 1440, 2760, 1152, 372);

    for (QLineEdit *field : {txtOffset, txtSlope, txtSerialNum, txtCalTemp})
        connect(field, &QLineEdit::textChanged, this, [this, field] { fieldChanged(field); });
    connect(DTPicker1, &QDateEdit::dateChanged, this,
            [this](QDate date) { m_session.dateChanged(date); });
    connect(Command1, &QPushButton::clicked, this, [this] { m_session.save(); });
    connect(CWcal_enable, &TwoStateButton::valueChanged, this,
            &frmCalKolmira::CWcal_enable_ValueChanged);
    connect(&m_session, &CalibrationSession::readsEnded, this, &frmCalKolmira::readsEnded);
    connect(&m_session, &CalibrationSession::readsStateChanged, this,
            &frmCalKolmira::showReadsState);

    // Beside the coefficients, as tall as they and the switch below them at
    // least; the window takes the size of both.
    fraBuffers = new BufferPanel(m_session, dialogs, this);
    constexpr int gap = 120;
    const QSize panel = fraBuffers->sizeHint();
    fraBuffers->setGeometry(twips(3900 + gap), twips(60), panel.width(),
                            std::max(panel.height(), twips(3300 - 60 - gap)));
    connect(fraBuffers, &BufferPanel::applied, this, [this](double offset, double slope) {
        setField(txtOffset, numberToText(offset));
        setField(txtSlope, numberToText(slope));
    });
    const int coefficientsBottom = std::max(twips(3300), fraBuffers->geometry().bottom() + 1);
    buildRecordPanel(dialogs, coefficientsBottom + twips(gap) / 2, gap);
}

void frmCalKolmira::buildRecordPanel(OperatorDialogs &dialogs, int top, int gap)
{
    // Below the coefficients and the buffers, across both.
    fraRecord = new CalRecordPanel(
        m_session, dialogs, [this] { return fraBuffers->temperatureSource(); }, this);
    const int width = fraBuffers->geometry().right() - twips(120) + 1;
    fraRecord->setGeometry(twips(120), top, width, fraRecord->sizeHint().height());
    setFixedSize(fraBuffers->geometry().right() + twips(gap) + 1,
                 fraRecord->geometry().bottom() + twips(gap) + 1);
    connect(fraRecord, &CalRecordPanel::historyRequested, this, [this, &dialogs] {
        if (!m_session.history())
            return;
        if (!m_historyWindow)
            m_historyWindow =
                new HistoryWindow(*m_session.history(), dialogs, txtSerialNum->text(), this,
                                  [this](const QString &e) { return m_session.usage(e); });
        m_historyWindow->show();
        m_historyWindow->raise();
        m_historyWindow->activateWindow();
    });
    connect(&m_session, &CalibrationSession::recorded, this, [this] {
        if (m_historyWindow)
            m_historyWindow->reload();
    });
}

void frmCalKolmira::load()
{
    m_session.begin();
    fieldChanged(txtCalTemp);
    setField(txtOffset, m_session.storedText(CalField::Offset));
    setField(txtSlope, m_session.storedText(CalField::Slope));
    setField(txtSerialNum, m_session.storedText(CalField::SerialNumber));
    // The picker shows the day only; the record keeps the stored value whole.
    const QSignalBlocker quiet(DTPicker1);
    DTPicker1->setDate(m_session.loadStoredDate());
    fraBuffers->showAll();
    fraRecord->loaded();
}

void frmCalKolmira::setField(QLineEdit *field, const QString &text)
{
    // The record follows the field even when the text is the one it already
    // shows (an empty serial number), which the change signal would miss.
    {
        const QSignalBlocker quiet(field);
        field->setText(text);
    }
    fieldChanged(field);
}

void frmCalKolmira::fieldChanged(QLineEdit *field)
{
    const CalField which = field == txtOffset      ? CalField::Offset
                           : field == txtSlope     ? CalField::Slope
                           : field == txtSerialNum ? CalField::SerialNumber
                                                   : CalField::CalTemp;
    m_session.fieldChanged(which, field->text());
    if (fraRecord && (which == CalField::Offset || which == CalField::Slope))
        fraRecord->showCheck();
    if (fraRecord && which == CalField::SerialNumber)
        fraRecord->showSuggestion();
}

void frmCalKolmira::CWcal_enable_ValueChanged(bool on)
{
    if (on)
        m_session.switchReadsOn();
    else
        m_session.switchReadsOff();
    // A press the session could not act on (the reads on their way off) must
    // not leave the switch showing what is not so.
    showReadsState(m_session.readsState());
}

void frmCalKolmira::showReadsState(ReadsState state)
{
    // The switch is on from the moment the reads are asked for, so that a
    // second press withdraws a request still waiting for the line.
    CWcal_enable->showValue(state == ReadsState::Starting || state == ReadsState::On);
    CWcal_enable->setToolTip(state == ReadsState::Starting ? AppTexts::CalReadsWaiting
                             : state == ReadsState::Ending ? AppTexts::CalReadsEnding
                                                           : QString());
}

void frmCalKolmira::readsEnded()
{
    // The session has given the line back: the switch shows it, and the
    // window closes as a switch-off closes it.
    CWcal_enable->showValue(false);
    if (!m_closing) {
        m_closing = true;
        close();
    }
}

void frmCalKolmira::closeEvent(QCloseEvent *event)
{
    if (!m_closing) {
        m_closing = true;
        m_session.end();
    }
    event->accept();
}

void frmCalKolmira::bringForward()
{
    show();
    raise();
    activateWindow();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "reportdialog.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Asks for a period and passes it on as a request; the report itself is made by whoever receives
// makeRequested(). make() checks the two times first and, if they are in the wrong order, answers
// in the result label without emitting. The receiver reports back through setBusy() and
// showResult(), which write to that same label, so the text set last is the one seen.
QDateTimeEdit *periodEdit(const char *name, QWidget *parent)
{
    auto *e = new QDateTimeEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    e->setCalendarPopup(true);
    return e;
}
} // namespace

ReportDialog::ReportDialog(QWidget *parent)
    : QDialog(parent), m_from(periodEdit("dteFrom", this)), m_to(periodEdit("dteTo", this)),
      m_make(new QPushButton(QStringLiteral("&Make Report"), this)),
      m_close(new QPushButton(QStringLiteral("&Close"), this)), m_result(new QLabel(this))
{
    setObjectName(QStringLiteral("frmReport"));
    setWindowTitle(QStringLiteral("Report"));
    m_make->setObjectName(QStringLiteral("btnMake"));
    m_close->setObjectName(QStringLiteral("btnClose"));
    m_result->setObjectName(QStringLiteral("lblResult"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_make->setDefault(true);

    auto *form = new QFormLayout;
    auto *fromLabel = new QLabel(QStringLiteral("&From:"), this);
    // The buddy is what gives the "&" in the label its effect: Alt+F moves the focus to the edit.
    fromLabel->setBuddy(m_from);
    auto *toLabel = new QLabel(QStringLiteral("&To:"), this);
    toLabel->setBuddy(m_to);
    form->addRow(fromLabel, m_from);
    form->addRow(toLabel, m_to);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_make);
    buttons->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_result);
    layout->addLayout(buttons);
    setTabOrder(m_from, m_to);
    setTabOrder(m_to, m_make);
    setTabOrder(m_make, m_close);

    // The period first, whichever control the dialog would pick.
    m_from->setFocus();
    connect(m_make, &QPushButton::clicked, this, &ReportDialog::make);
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
}

void ReportDialog::setPeriod(const QDateTime &from, const QDateTime &to)
{
    m_from->setDateTime(from);
    m_to->setDateTime(to);
}

void ReportDialog::setBusy(bool busy)
{
    // Going idle enables the button but leaves the label alone, so a result shown before
    // setBusy(false) stays. A result shown before setBusy(true) is overwritten.
    m_make->setEnabled(!busy);
    if (busy)
        m_result->setText(QStringLiteral("Making the report..."));
}

void ReportDialog::showResult(const QString &text)
{
    m_result->setText(text);
}

QString ReportDialog::result() const
{
    return m_result->text();
}

void ReportDialog::make()
{
    const QDateTime from = m_from->dateTime();
    const QDateTime to = m_to->dateTime();
    // An empty period is refused too: 08:00 to 08:00 gets the message, 08:00 to 08:01 goes
    // through.
    if (to <= from) {
        m_result->setText(QStringLiteral("The period's end must come after its start."));
        m_to->setFocus();
        return;
    }
    emit makeRequested(from, to);
}

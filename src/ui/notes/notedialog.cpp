// SPDX-License-Identifier: GPL-3.0-or-later
#include "notedialog.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

NoteDialog::NoteDialog(const QString &who, const QDateTime &now,
                       const QList<Correctable> &correctable, QWidget *parent)
    : QDialog(parent), m_now(now), m_text(new QLineEdit(this)), m_kind(new QComboBox(this)),
      m_now_(new QRadioButton(tr("&Now"), this)), m_typed(new QRadioButton(tr("&At"), this)),
      m_at(new QDateTimeEdit(now.toLocalTime(), this)), m_corrects(new QComboBox(this)),
      m_who(new QLabel(who, this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setObjectName(QStringLiteral("dlgNote"));
    setWindowTitle(tr("Note"));
    m_text->setObjectName(QStringLiteral("txtNote"));
    m_text->setMaxLength(1000);
    m_kind->setObjectName(QStringLiteral("cboKind"));
    for (int k = 0; k < NoteKindCount; ++k)
        m_kind->addItem(NoteNames::kindText(NoteKind(k)), k);
    m_now_->setObjectName(QStringLiteral("optNow"));
    m_typed->setObjectName(QStringLiteral("optAt"));
    m_now_->setChecked(true);
    m_at->setObjectName(QStringLiteral("dtpAt"));
    m_at->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    m_at->setEnabled(false);
    m_corrects->setObjectName(QStringLiteral("cboCorrects"));
    m_corrects->addItem(tr("(a new note)"), QString());
    for (const Correctable &c : correctable)
        m_corrects->addItem(c.label, c.id);
    m_who->setObjectName(QStringLiteral("lblWho"));
    m_buttons->setObjectName(QStringLiteral("btnsNote"));
    m_buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    m_buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));

    auto *when = new QHBoxLayout;
    when->addWidget(m_now_);
    when->addWidget(m_typed);
    when->addWidget(m_at, 1);
    auto *form = new QFormLayout(this);
    auto *textLabel = new QLabel(tr("&Text:"), this);
    textLabel->setBuddy(m_text);
    form->addRow(textLabel, m_text);
    auto *kindLabel = new QLabel(tr("&Kind:"), this);
    kindLabel->setBuddy(m_kind);
    form->addRow(kindLabel, m_kind);
    form->addRow(tr("When:"), when);
    auto *correctsLabel = new QLabel(tr("Co&rrects:"), this);
    correctsLabel->setBuddy(m_corrects);
    form->addRow(correctsLabel, m_corrects);
    form->addRow(tr("By:"), m_who);
    form->addRow(m_buttons);
    setTabOrder(m_text, m_kind);
    setTabOrder(m_kind, m_now_);
    setTabOrder(m_now_, m_typed);
    setTabOrder(m_typed, m_at);
    setTabOrder(m_at, m_corrects);

    connect(m_typed, &QRadioButton::toggled, m_at, &QWidget::setEnabled);
    connect(m_text, &QLineEdit::textChanged, this, &NoteDialog::updateOk);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_text->setFocus();
    updateOk();
}

void NoteDialog::updateOk()
{
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!text().isEmpty());
}

QString NoteDialog::text() const
{
    return m_text->text().trimmed();
}

NoteKind NoteDialog::kind() const
{
    return NoteKind(m_kind->currentData().toInt());
}

bool NoteDialog::atNow() const
{
    return !m_typed->isChecked();
}

QDateTime NoteDialog::at() const
{
    return atNow() ? m_now : m_at->dateTime().toUTC();
}

QString NoteDialog::corrects() const
{
    return m_corrects->currentData().toString();
}

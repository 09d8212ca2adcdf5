// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishdialog.h"

#include "core/apptexts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QVBoxLayout>

namespace {

template <typename W> W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

PublishDialog::PublishDialog(const PublishSettings &settings, QWidget *parent)
    : QDialog(parent), m_broker(named(new QLineEdit(settings.broker, this), "txtBroker")),
      m_station(named(new QLineEdit(settings.station, this), "txtStation")),
      m_user(named(new QLineEdit(settings.user, this), "txtUser")),
      m_passwordFile(named(new QLineEdit(settings.passwordFile, this), "txtPasswordFile")),
      m_caFile(named(new QLineEdit(settings.caFile, this), "txtCaFile")),
      m_discovery(
          named(new QCheckBox(QStringLiteral("Home Assistant discovery"), this), "chkDiscovery")),
      m_status(named(new QLabel(PublishStatus{}.text(), this), "lblStatus")),
      m_error(named(new QLabel(this), "lblError"))
{
    setWindowTitle(AppTexts::PublishingCaption);
    m_broker->setPlaceholderText(QStringLiteral("mqtt://broker:1883 (empty: off)"));
    m_station->setPlaceholderText(defaultStation());
    m_user->setPlaceholderText(QStringLiteral("none"));
    m_caFile->setPlaceholderText(QStringLiteral("the system's CA store"));
    m_discovery->setChecked(settings.haDiscovery);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #b00000"));
    m_error->hide();
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Broker:"), m_broker);
    form->addRow(QStringLiteral("Station:"), m_station);
    form->addRow(QStringLiteral("User:"), m_user);
    form->addRow(QStringLiteral("Password file:"), m_passwordFile);
    form->addRow(QStringLiteral("CA file:"), m_caFile);
    form->addRow(QString(), m_discovery);
    auto *note = new QLabel(QStringLiteral("The password comes from the password file (yours "
                                           "alone to read) or else from QEV_MQTT_PASSWORD; it "
                                           "is never stored."),
                            this);
    note->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &PublishDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PublishDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(m_status);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
}

PublishSettings PublishDialog::settings() const
{
    PublishSettings s;
    s.broker = m_broker->text().trimmed();
    s.station = m_station->text().trimmed();
    s.user = m_user->text().trimmed();
    s.passwordFile = m_passwordFile->text().trimmed();
    s.caFile = m_caFile->text().trimmed();
    s.haDiscovery = m_discovery->isChecked();
    return s;
}

void PublishDialog::setStatus(const PublishStatus &status)
{
    m_status->setText(status.text());
}

void PublishDialog::accept()
{
    const PublishOptionsResult r =
        publishOptionsFrom(settings(), QProcessEnvironment::systemEnvironment());
    if (!r.error.isEmpty()) {
        m_error->setText(r.error);
        m_error->show();
        return;
    }
    m_error->hide();
    QDialog::accept();
}

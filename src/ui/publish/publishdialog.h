// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "publish/publishoptions.h"
#include "publish/publishstatus.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

// "File" -> "Publishing...": the broker, station, user, password file, CA
// file and Home Assistant discovery kept per user, and the connection as it
// stands. There is no password field: the password comes from
// QEV_MQTT_PASSWORD or the password file, and is never stored or shown.
class PublishDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PublishDialog(const PublishSettings &settings, QWidget *parent = nullptr);

    // What the operator entered; meaningful once accepted.
    PublishSettings settings() const;
    // The connection as it stands, live while the dialog is open.
    void setStatus(const PublishStatus &status);

    // OK checks the entries as the program will use them and stays open,
    // saying why, when they would not work.
    void accept() override;

private:
    QLineEdit *m_broker;
    QLineEdit *m_station;
    QLineEdit *m_user;
    QLineEdit *m_passwordFile;
    QLineEdit *m_caFile;
    QCheckBox *m_discovery;
    QLabel *m_status;
    QLabel *m_error;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "notify/notifyconfig.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// Station -> Notifications...: the mail server, the push form, the
// recipients (channels, priorities, what else each gets, the escalation
// list each is on), the escalation time and the heartbeat; how delivery
// stands; "Send a test message". No password or token field: only the
// files they are read from. OK checks every field as the program will use
// it and stays open, saying what is wrong, when one would not work.
class NotifyWindow : public QDialog
{
    Q_OBJECT
public:
    // store: keeps accepted settings; why not, when they could not be kept.
    using Store = std::function<std::optional<QString>(const NotifySettings &)>;
    NotifyWindow(const NotifySettings &settings, Store store, QWidget *parent = nullptr);

    NotifySettings settings() const;
    void setStatus(const QString &status);
    void accept() override;

signals:
    // The settings as entered (checked), for a test message.
    void testRequested(const NotifyConfig &config);

private:
    void addRecipientRow(const Recipient &r);
    bool check(NotifyConfig *config);
    void sendTest();

    Store m_store;
    QLineEdit *m_smtpServer;
    QLineEdit *m_smtpUser;
    QLineEdit *m_smtpPasswordFile;
    QComboBox *m_smtpAuth;
    QLineEdit *m_from;
    QLineEdit *m_caFile;
    QComboBox *m_pushForm;
    QLineEdit *m_pushTokenFile;
    QSpinBox *m_escalation;
    QLineEdit *m_heartbeatUrl;
    QComboBox *m_heartbeatMethod;
    QSpinBox *m_heartbeatMinutes;
    QTableWidget *m_recipients;
    QPushButton *m_add;
    QPushButton *m_remove;
    QPushButton *m_test;
    QLabel *m_status;
    QLabel *m_error;
};

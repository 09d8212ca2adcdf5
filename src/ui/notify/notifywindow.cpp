// SPDX-License-Identifier: GPL-3.0-or-later
#include "notifywindow.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

template <typename W> W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

enum Column
{
    Name,
    Email,
    Push,
    Priorities,
    Returns,
    Acks,
    Reports,
    Level,
    Columns
};

QString priorityText(const QList<NotifyPriority> &ps)
{
    QStringList names;
    for (NotifyPriority p : ps)
        names << NotifyTexts::priorityName(p);
    return names.join(QStringLiteral(", "));
}

QTableWidgetItem *checkItem(bool on)
{
    auto *item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item;
}

QComboBox *choices(QWidget *parent, const QStringList &items, const QString &current)
{
    auto *box = new QComboBox(parent);
    box->addItems(items);
    box->setCurrentIndex(std::max(0, static_cast<int>(items.indexOf(current))));
    return box;
}

} // namespace

NotifyWindow::NotifyWindow(const NotifySettings &s, Store store, QWidget *parent)
    : QDialog(parent), m_store(std::move(store)),
      m_smtpServer(named(new QLineEdit(s.smtpServer, this), "txtSmtpServer")),
      m_smtpUser(named(new QLineEdit(s.smtpUser, this), "txtSmtpUser")),
      m_smtpPasswordFile(named(new QLineEdit(s.smtpPasswordFile, this), "txtSmtpPasswordFile")),
      m_smtpAuth(named(choices(this, {"plain", "login"}, s.smtpAuth), "cboSmtpAuth")),
      m_from(named(new QLineEdit(s.from, this), "txtMailFrom")),
      m_caFile(named(new QLineEdit(s.caFile, this), "txtNotifyCaFile")),
      m_pushForm(named(choices(this, {"json", "text"}, s.pushForm), "cboPushForm")),
      m_pushTokenFile(named(new QLineEdit(s.pushTokenFile, this), "txtPushTokenFile")),
      m_escalation(named(new QSpinBox(this), "spnEscalation")),
      m_heartbeatUrl(named(new QLineEdit(s.heartbeatUrl, this), "txtHeartbeatUrl")),
      m_heartbeatMethod(
          named(choices(this, {"GET", "POST"}, s.heartbeatMethod), "cboHeartbeatMethod")),
      m_heartbeatMinutes(named(new QSpinBox(this), "spnHeartbeat")),
      m_recipients(named(new QTableWidget(0, Columns, this), "tblRecipients")),
      m_add(named(new QPushButton(QStringLiteral("&Add recipient"), this), "cmdAddRecipient")),
      m_remove(named(new QPushButton(QStringLiteral("&Remove"), this), "cmdRemoveRecipient")),
      m_test(named(new QPushButton(QStringLiteral("Send a &test message"), this), "cmdSendTest")),
      m_status(named(new QLabel(this), "lblNotifyStatus")),
      m_error(named(new QLabel(this), "lblError"))
{
    setObjectName(QStringLiteral("NotifyWindow"));
    setWindowTitle(QStringLiteral("Notifications"));
    m_smtpServer->setPlaceholderText(
        QStringLiteral("smtp://mail.example.org:587 (empty: no e-mail)"));
    m_smtpUser->setPlaceholderText(QStringLiteral("none"));
    m_caFile->setPlaceholderText(QStringLiteral("the system's CA store"));
    m_heartbeatUrl->setPlaceholderText(
        QStringLiteral("https://checks.example.org/ping/ID (empty: off)"));
    for (QSpinBox *box : {m_escalation, m_heartbeatMinutes}) {
        box->setRange(1, 24 * 60);
        box->setSuffix(QStringLiteral(" min"));
    }
    m_escalation->setValue(std::clamp(s.escalationMinutes, 1, 24 * 60));
    m_heartbeatMinutes->setValue(std::clamp(s.heartbeatMinutes, 1, 24 * 60));
    m_recipients->setHorizontalHeaderLabels({"Name", "E-mail", "Push address", "Priorities",
                                             "Returns", "Acknowledged", "Reports", "Level"});
    m_recipients->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_recipients->setTabKeyNavigation(false);
    for (const Recipient &r : s.recipients)
        addRecipientRow(r);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #b00000"));
    m_error->hide();
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Mail server:"), m_smtpServer);
    form->addRow(QStringLiteral("Mail &user:"), m_smtpUser);
    form->addRow(QStringLiteral("Mail &password file:"), m_smtpPasswordFile);
    form->addRow(QStringLiteral("Mail lo&gin:"), m_smtpAuth);
    form->addRow(QStringLiteral("&From:"), m_from);
    form->addRow(QStringLiteral("&CA file:"), m_caFile);
    form->addRow(QStringLiteral("Push &form:"), m_pushForm);
    form->addRow(QStringLiteral("Push to&ken file:"), m_pushTokenFile);
    form->addRow(QStringLiteral("&Escalation after:"), m_escalation);
    form->addRow(QStringLiteral("&Heartbeat address:"), m_heartbeatUrl);
    form->addRow(QStringLiteral("Heartbeat &method:"), m_heartbeatMethod);
    form->addRow(QStringLiteral("Heartbeat e&very:"), m_heartbeatMinutes);
    auto *note = new QLabel(QStringLiteral("Passwords and tokens come from their files (yours "
                                           "alone to read) or else from QEV_SMTP_PASSWORD and "
                                           "QEV_PUSH_TOKEN; they are never stored. Priorities: "
                                           "high, medium, low. Level 0 is told at once, 1 after "
                                           "one escalation time, 2 after two."),
                            this);
    note->setWordWrap(true);
    auto *rows = new QHBoxLayout;
    rows->addWidget(m_add);
    rows->addWidget(m_remove);
    rows->addStretch();
    rows->addWidget(m_test);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &NotifyWindow::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &NotifyWindow::reject);
    connect(m_add, &QPushButton::clicked, this, [this] {
        addRecipientRow(Recipient{});
        m_recipients->setCurrentCell(m_recipients->rowCount() - 1, Name);
        m_recipients->editItem(m_recipients->currentItem());
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        if (m_recipients->currentRow() >= 0)
            m_recipients->removeRow(m_recipients->currentRow());
    });
    connect(m_test, &QPushButton::clicked, this, &NotifyWindow::sendTest);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_recipients);
    layout->addLayout(rows);
    layout->addWidget(note);
    layout->addWidget(m_status);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
    // Wide enough for a recipient's row, addresses and all, without a
    // scroll bar on a common screen.
    resize(std::max(sizeHint().width(), 920), sizeHint().height());
}

void NotifyWindow::addRecipientRow(const Recipient &r)
{
    const int row = m_recipients->rowCount();
    m_recipients->insertRow(row);
    m_recipients->setItem(row, Name, new QTableWidgetItem(r.name));
    m_recipients->setItem(row, Email, new QTableWidgetItem(r.email));
    m_recipients->setItem(row, Push, new QTableWidgetItem(r.pushUrl));
    m_recipients->setItem(row, Priorities, new QTableWidgetItem(priorityText(r.priorities)));
    m_recipients->setItem(row, Returns, checkItem(r.returns));
    m_recipients->setItem(row, Acks, checkItem(r.acknowledgements));
    m_recipients->setItem(row, Reports, checkItem(r.reports));
    m_recipients->setItem(row, Level, new QTableWidgetItem(QString::number(r.level)));
}

NotifySettings NotifyWindow::settings() const
{
    NotifySettings s;
    s.smtpServer = m_smtpServer->text().trimmed();
    s.smtpUser = m_smtpUser->text().trimmed();
    s.smtpPasswordFile = m_smtpPasswordFile->text().trimmed();
    s.smtpAuth = m_smtpAuth->currentText();
    s.from = m_from->text().trimmed();
    s.caFile = m_caFile->text().trimmed();
    s.pushForm = m_pushForm->currentText();
    s.pushTokenFile = m_pushTokenFile->text().trimmed();
    s.escalationMinutes = m_escalation->value();
    s.heartbeatUrl = m_heartbeatUrl->text().trimmed();
    s.heartbeatMethod = m_heartbeatMethod->currentText();
    s.heartbeatMinutes = m_heartbeatMinutes->value();
    for (int row = 0; row < m_recipients->rowCount(); ++row) {
        const auto text = [&](int column) {
            const QTableWidgetItem *item = m_recipients->item(row, column);
            return item ? item->text().trimmed() : QString();
        };
        const auto checked = [&](int column) {
            const QTableWidgetItem *item = m_recipients->item(row, column);
            return item && item->checkState() == Qt::Checked;
        };
        Recipient r;
        r.name = text(Name);
        r.email = text(Email);
        r.pushUrl = text(Push);
        r.priorities.clear();
        for (const QString &p : text(Priorities).split(u',', Qt::SkipEmptyParts)) {
            if (const auto priority = NotifyTexts::priorityFromName(p))
                r.priorities << *priority;
            else
                r.name.prepend(u'\n'); // told by the check, as a stored one would be
        }
        r.returns = checked(Returns);
        r.acknowledgements = checked(Acks);
        r.reports = checked(Reports);
        bool ok = false;
        r.level = text(Level).toInt(&ok);
        if (!ok)
            r.level = -1;
        s.recipients << r;
    }
    return s;
}

void NotifyWindow::setStatus(const QString &status)
{
    m_status->setText(status);
}

bool NotifyWindow::check(NotifyConfig *config)
{
    const NotifyConfigResult r = settings().resolve();
    if (!r.config) {
        m_error->setText(r.error);
        m_error->show();
        return false;
    }
    m_error->hide();
    if (config)
        *config = *r.config;
    return true;
}

void NotifyWindow::sendTest()
{
    NotifyConfig config;
    if (!check(&config))
        return;
    if (config.recipients.isEmpty()) {
        m_error->setText(QStringLiteral("There is no recipient to send a test message to."));
        m_error->show();
        return;
    }
    setStatus(QStringLiteral("Test message handed to the outbox; the journal and this line say "
                             "how it went."));
    emit testRequested(config);
}

void NotifyWindow::accept()
{
    if (!check(nullptr))
        return;
    if (m_store) {
        if (const std::optional<QString> why = m_store(settings())) {
            m_error->setText(*why);
            m_error->show();
            return;
        }
    }
    QDialog::accept();
}

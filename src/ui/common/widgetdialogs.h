// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/operatordialogs.h"
#include "link/portlist.h"

class QWidget;

// The operator dialogs as real modal boxes.
class WidgetDialogs : public OperatorDialogs
{
public:
    explicit WidgetDialogs(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }
    // Where the Comm Port box's list comes from; the system's ports unless set.
    void setPortLister(PortLister lister) { m_portLister = std::move(lister); }

    void message(const QString &text, const QString &title) override;
    bool question(const QString &text, const QString &title) override;
    std::optional<QString> inputCommPort(const QString &prompt, const QString &title) override;
    QString openFileName(const OpenFileRequest &request) override;
    QString saveFileName(const QString &title, const QStringList &filters) override;

private:
    QWidget *m_parent;
    PortLister m_portLister = availableSerialPorts;
};

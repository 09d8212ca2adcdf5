// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/portlist.h"

#include <QDialog>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// The Comm Port box: the prompt and the entry as the operator has always had
// them, and below them the serial ports found now, so the number (or the
// device) need not be guessed. Picking a port fills the entry; picking it
// twice over (a double click) also accepts it.
class CommPortDialog : public QDialog
{
public:
    CommPortDialog(const QString &prompt, const QString &title, const QList<SerialPortEntry> &ports,
                   QWidget *parent = nullptr);

    QString text() const;

    // What picking a port puts into the entry: its number where one reaches
    // it, so the entry means what it always meant, else its device.
    static QString entryFor(const SerialPortEntry &port);

private:
    void pick(QTreeWidgetItem *item);

    QLineEdit *m_entry;
    QTreeWidget *m_list;
};

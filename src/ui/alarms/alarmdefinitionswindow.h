// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarms/alarmdefinitions.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QTableWidget;

// "Alarms...": the limits, one row per limit (quantity, limit, value,
// deadband, on-delay, off-delay, priority, latching), and below them the
// program's own alarms (on or off, on-delay, priority). OK checks every field
// and lists what is wrong, a message per bad field, the cell marked; only a
// sound set goes in force, and the window closes. Numbers in the operator's
// locale.
class AlarmDefinitionsWindow : public QWidget
{
    Q_OBJECT
public:
    // Puts the set in force; why it could not be stored, if so.
    using Define = std::function<std::optional<QString>(const AlarmDefinitions &)>;

    AlarmDefinitionsWindow(const AlarmDefinitions &definitions, Define define,
                           QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    // The program's own alarms: one row each (on, on-delay, priority).
    QTableWidget *systemTable() const { return m_system; }
    // The messages of the last OK, one a line.
    QString messages() const;
    // Stored groups that were left out as the program started, one line
    // each: said above the tables until OK puts a set in force.
    void showStoredFaults(const QStringList &faults);
    QString storedFaults() const;
    // A new row: pH H at the quantity's default deadband.
    void addRow();
    // OK: true when the set went in force.
    bool apply();

private:
    void addRow(const LimitDefinition &d);

    AlarmDefinitions m_base; // the system alarms, as they were
    Define m_define;
    QTableWidget *m_table;
    QTableWidget *m_system;
    QLabel *m_messages;
    QLabel *m_storedFaults;
};

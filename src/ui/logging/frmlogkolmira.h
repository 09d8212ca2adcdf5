// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <array>

class Logger;
class OperatorDialogs;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

// The logger set-up window: the operator's choices for the next run of the
// logger. Modeless; "OK" hides it when logging starts, the close box destroys
// it. Everything that outlasts it (the file name, the interval) is the
// logger's.
class FrmLogKolmira : public QWidget
{
    Q_OBJECT
public:
    FrmLogKolmira(Logger &logger, OperatorDialogs &dialogs, QWidget *parent = nullptr);

private:
    void load();
    void optDatafile_Click();
    void cmdSelect_Click();
    void cmdExit_Click();

    Logger &m_logger;
    OperatorDialogs &m_dialogs;

    QGroupBox *Frame1 = nullptr;
    std::array<QRadioButton *, 2> optDatafile{}; // 0 "No Save", 1 "Write to File"
    std::array<QRadioButton *, 2> optAppend{};   // 0 "Append", 1 "Overwrite"
    QComboBox *cmbInterval = nullptr;
    QPushButton *cmdSelect = nullptr;
    QPushButton *cmdExit = nullptr;
};

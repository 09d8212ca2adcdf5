// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarms/alarmengine.h"
#include "ui/common/prioritycolor.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

// The alarms that are not normal, one row each (time, tag, state, value,
// limit, priority), highest priority first, then oldest first; times in
// local time. Modeless: the watch goes on while it is open. The buttons
// act on the selected rows (the top one when none is chosen): Acknowledge
// (Ctrl+K), Acknowledge all (Ctrl+Shift+K), Shelve... (Ctrl+H, a time of
// 10 min to 24 h and a note), Unshelve (Ctrl+Shift+H), and Silence (Ctrl+M)
// keeps the bell quiet until an alarm that was not in alarm comes. Out of
// service... (with a note) and Back in service take an alarm out of the
// watch and put it back.
class AlarmListWindow : public QWidget
{
    Q_OBJECT
public:
    // Asks the operator for a shelf's time and note; false when cancelled.
    using AskShelf =
        std::function<bool(QWidget *parent, std::chrono::minutes *duration, QString *note)>;
    static bool askShelfInDialog(QWidget *parent, std::chrono::minutes *duration, QString *note);
    // Asks for the note of an alarm taken out of service; false when cancelled.
    using AskNote = std::function<bool(QWidget *parent, QString *note)>;
    static bool askNoteInDialog(QWidget *parent, QString *note);

    // Shown, or brought forward: the first time beside the main window
    // where the screen has room, never over keepClear (its menus and
    // read-outs, in the screen's coordinates); after that where the
    // operator left it.
    void showBeside(const QWidget &mainWindow, const QRect &keepClear);

    explicit AlarmListWindow(AlarmEngine &engine, QWidget *parent = nullptr);

    void setAskShelf(AskShelf ask) { m_askShelf = std::move(ask); }
    void setAskNote(AskNote ask) { m_askNote = std::move(ask); }
    // The tags in the order the rows show them.
    QStringList shownTags() const;
    QTableWidget *table() const { return m_table; }

signals:
    void silenceRequested();

private:
    void refresh();
    // The buttons that act on the chosen alarms, on while any is chosen.
    void enableForSelection();
    void selectRow(int row);
    QStringList selectedTags() const;
    void acknowledgeSelected();
    void shelveSelected();
    void unshelveSelected();
    void removeSelected();
    void returnSelected();

    AlarmEngine &m_engine;
    QTableWidget *m_table;
    // The tags of the rows the operator chose; none while the list follows
    // its top row.
    QStringList m_chosen;
    bool m_refreshing = false;
    bool m_placed = false;
    QLabel *m_empty;
    QPushButton *m_ack;
    QPushButton *m_ackAll;
    QPushButton *m_shelve;
    QPushButton *m_unshelve;
    QPushButton *m_silence;
    QPushButton *m_outOfService;
    QPushButton *m_backInService;
    AskShelf m_askShelf = &AlarmListWindow::askShelfInDialog;
    AskNote m_askNote = &AlarmListWindow::askNoteInDialog;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmlistwindow.h"

#include "alarms/alarmorder.h"
#include "core/loginname.h"
#include "measure/textforms.h"
#include "ui/common/placement.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Shows the alarms that are not normal in a table and turns its buttons into calls on AlarmEngine.
// An action does not touch the rows itself: the engine's changed signal runs refresh(), which
// rebuilds the table from activeSet(). Rows move with each rebuild, so selection and actions go by
// the tag that each cell carries under Qt::UserRole. m_chosen keeps the operator's tags between
// rebuilds, and m_refreshing keeps the selection changes of refresh() itself out of it. Headers
// and cell texts follow the order of this enum, with ColumnCount last to give their number.
enum Column
{
    TimeColumn,
    TagColumn,
    StateColumn,
    ValueColumn,
    LimitColumn,
    PriorityColumn,
    ColumnCount
};

QString localTime(const QDateTime &at)
{
    // The date follows the locale's short form, while the time is fixed to 24 hours with seconds.
    const QDateTime local = at.toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(local.time(), QStringLiteral("HH:mm:ss"));
}

QString number(const std::optional<double> &v)
{
    // A missing value or limit gives an empty cell, not a zero.
    return v ? numberToText(*v) : QString();
}
} // namespace

// The engine is kept by reference and has to outlive the window.
AlarmListWindow::AlarmListWindow(AlarmEngine &engine, QWidget *parent)
    : QWidget(parent, Qt::Window), m_engine(engine), m_table(new QTableWidget(this)),
      m_empty(new QLabel(QStringLiteral("No alarms."), this)),
      m_ack(new QPushButton(QStringLiteral("&Acknowledge"), this)),
      m_ackAll(new QPushButton(QStringLiteral("Acknowledge a&ll"), this)),
      m_shelve(new QPushButton(QStringLiteral("&Shelve..."), this)),
      m_unshelve(new QPushButton(QStringLiteral("&Unshelve"), this)),
      m_silence(new QPushButton(QStringLiteral("S&ilence"), this)),
      m_outOfService(new QPushButton(QStringLiteral("Out of ser&vice..."), this)),
      m_backInService(new QPushButton(QStringLiteral("&Back in service"), this))
{
    setObjectName(QStringLiteral("frmAlarmList"));
    setWindowTitle(QStringLiteral("Alarms"));
    m_table->setObjectName(QStringLiteral("tblAlarms"));
    m_ack->setObjectName(QStringLiteral("cmdAcknowledge"));
    m_ackAll->setObjectName(QStringLiteral("cmdAcknowledgeAll"));
    m_shelve->setObjectName(QStringLiteral("cmdShelve"));
    m_unshelve->setObjectName(QStringLiteral("cmdUnshelve"));
    m_silence->setObjectName(QStringLiteral("cmdSilence"));
    m_outOfService->setObjectName(QStringLiteral("cmdOutOfService"));
    m_backInService->setObjectName(QStringLiteral("cmdBackInService"));
    m_table->setColumnCount(ColumnCount);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Tag"),
                                        QStringLiteral("State"), QStringLiteral("Value"),
                                        QStringLiteral("Limit"), QStringLiteral("Priority")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_ack, m_ackAll, m_shelve, m_unshelve, m_outOfService, m_backInService})
        buttons->addWidget(b);
    // The stretch sets Silence apart at the far end, as it does not act on the selected rows.
    buttons->addStretch();
    buttons->addWidget(m_silence);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(m_empty);
    layout->addLayout(buttons);

    // Keys of their own beside the buttons' Alt letters, for whoever
    // works the list from the keyboard all day.
    const auto key = [this](const QKeySequence &sequence, QPushButton *button) {
        // A QShortcut works for the whole window by default, whichever child has the focus. Going
        // through click() gives the key the same path as the mouse, and it does nothing while the
        // button is disabled.
        auto *shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled())
                button->click();
        });
        button->setToolTip(sequence.toString(QKeySequence::NativeText));
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_K), m_ack);
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K), m_ackAll);
    key(QKeySequence(Qt::CTRL | Qt::Key_H), m_shelve);
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H), m_unshelve);
    key(QKeySequence(Qt::CTRL | Qt::Key_M), m_silence);
    connect(m_ack, &QPushButton::clicked, this, &AlarmListWindow::acknowledgeSelected);
    connect(m_ackAll, &QPushButton::clicked, this,
            [this] { m_engine.acknowledgeAll(loginName()); });
    connect(m_shelve, &QPushButton::clicked, this, &AlarmListWindow::shelveSelected);
    connect(m_unshelve, &QPushButton::clicked, this, &AlarmListWindow::unshelveSelected);
    // Passed on as a signal; the window does not deal with the bell itself.
    connect(m_silence, &QPushButton::clicked, this, &AlarmListWindow::silenceRequested);
    connect(m_outOfService, &QPushButton::clicked, this, &AlarmListWindow::removeSelected);
    connect(m_backInService, &QPushButton::clicked, this, &AlarmListWindow::returnSelected);
    connect(&m_engine, &AlarmEngine::changed, this, &AlarmListWindow::refresh);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        // refresh() clears and sets the selection too and raises this same signal; without the
        // flag its automatic top row would be stored as the operator's choice.
        if (!m_refreshing)
            m_chosen = selectedTags();
        enableForSelection();
    });
    // A click on the row the list had selected by itself chooses it too.
    connect(m_table, &QTableWidget::pressed, this, [this] { m_chosen = selectedTags(); });
    // Fills the table before the window is sized, because the header's length below depends on the
    // columns fitted to their contents.
    refresh();
    resize(m_table->horizontalHeader()->length() + 2 * fontMetrics().averageCharWidth() * 8,
           fontMetrics().height() * 18);
}

void AlarmListWindow::showBeside(const QWidget &mainWindow, const QRect &keepClear)
{
    if (!m_placed) {
        // Set even when there is no screen to place on, so later calls never move a window the
        // operator may have moved.
        m_placed = true;
        const QScreen *screen = mainWindow.screen();
        if (screen)
            move(placeBeside(mainWindow.frameGeometry(), keepClear, frameGeometry().size(),
                             screen->availableGeometry()));
    }
    show();
    raise();
}

void AlarmListWindow::refresh()
{
    // What the list selects by itself is no choice: only the operator's
    // rows are kept across a refresh, the others follow the top row.
    const QScopedValueRollback refreshing(m_refreshing, true);
    // A selection left in place would stay on its row numbers, which may hold other alarms after
    // the rebuild. The operator's tags survive in m_chosen.
    m_table->clearSelection();
    QList<AlarmStatus> shown = m_engine.activeSet();
    sortForOperator(shown);
    m_table->setRowCount(int(shown.size()));
    for (int row = 0; row < shown.size(); ++row) {
        const AlarmStatus &a = shown[row];
        // The parts are added in a fixed order: a shelved, chattering alarm with the note "pump"
        // reads as its state name, " (chattering)", " until " with the time, then ": pump".
        QString state = AlarmNames::stateName(a.state);
        if (a.latched)
            state += QStringLiteral(" (latched)");
        if (a.chattering)
            state += QStringLiteral(" (chattering)");
        if (a.state == AlarmState::Shelved)
            state += QStringLiteral(" until ") + localTime(a.shelvedUntil);
        if (!a.note.isEmpty())
            state += QStringLiteral(": ") + a.note;
        // The texts stand in the order of Column; a column added there needs its text here and its
        // header in the constructor.
        const QString texts[ColumnCount] = {
            localTime(a.since), a.description,   state,
            number(a.value),    number(a.limit), AlarmNames::priorityName(a.priority)};
        for (int c = 0; c < ColumnCount; ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            item->setData(Qt::UserRole, a.tag);
            if (c == PriorityColumn)
                item->setBackground(priorityColor(a.priority));
            // Bold marks the two states that still wait for an acknowledgement, also when the
            // value has already returned.
            QFont f = item->font();
            f.setBold(a.state == AlarmState::ActiveUnacknowledged ||
                      a.state == AlarmState::ReturnedUnacknowledged);
            item->setFont(f);
            // The table owns the item and deletes the one it replaces, so rebuilding does not pile
            // up items.
            m_table->setItem(row, c, item);
        }
        // A chosen tag that has left the set matches no row but stays in m_chosen while another
        // chosen row remains. With A and B chosen and B gone, A stays selected, and B is selected
        // again if it comes back.
        if (m_chosen.contains(a.tag))
            selectRow(row);
    }
    // Nothing chosen, or all of it gone: the keys act on the top row, the
    // one that matters most.
    if (selectedTags().isEmpty()) {
        // Forgets a choice whose alarms have all gone, so that the selection follows the top row
        // from now on.
        m_chosen.clear();
        if (!shown.isEmpty()) {
            // Moves the keyboard's current cell to the top without touching the selection, which
            // selectRow() then sets.
            m_table->selectionModel()->setCurrentIndex(m_table->model()->index(0, 0),
                                                       QItemSelectionModel::NoUpdate);
            selectRow(0);
        }
    }
    m_table->resizeColumnsToContents();
    m_table->setVisible(!shown.isEmpty());
    m_empty->setVisible(shown.isEmpty());
    // Needed besides the selection signal: with an empty table at the start no selection changes,
    // and the buttons would stay enabled.
    enableForSelection();
    // Depends on the engine alone, as this button ignores the selection.
    m_ackAll->setEnabled(m_engine.anyUnacknowledged());
}

void AlarmListWindow::selectRow(int row)
{
    // Adds the whole row to the selection instead of replacing it, so that refresh() can restore
    // several chosen rows one by one.
    m_table->selectionModel()->select(m_table->model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void AlarmListWindow::enableForSelection()
{
    const bool any = !selectedTags().isEmpty();
    for (QPushButton *b : {m_ack, m_shelve, m_unshelve, m_outOfService, m_backInService})
        b->setEnabled(any);
}

QStringList AlarmListWindow::shownTags() const
{
    QStringList tags;
    // Relies on refresh() having put an item in the first cell of every row; item() returns null
    // for an empty cell.
    for (int row = 0; row < m_table->rowCount(); ++row)
        tags << m_table->item(row, 0)->data(Qt::UserRole).toString();
    return tags;
}

QStringList AlarmListWindow::selectedTags() const
{
    QStringList tags;
    // selectedRows() gives one index per fully selected row, so a tag comes once however many
    // cells the row has.
    for (const QModelIndex &i : m_table->selectionModel()->selectedRows())
        tags << i.data(Qt::UserRole).toString();
    return tags;
}

void AlarmListWindow::acknowledgeSelected()
{
    // The loop runs over a list of tags taken beforehand. An acknowledgement can trigger refresh()
    // and rebuild the table in mid-loop without upsetting it.
    for (const QString &tag : selectedTags())
        m_engine.acknowledge(tag, loginName());
}

void AlarmListWindow::shelveSelected()
{
    // Taken before the dialog opens: its event loop lets refresh() run meanwhile, and the shelf
    // must apply to the alarms chosen when the button was pressed.
    const QStringList tags = selectedTags();
    if (tags.isEmpty())
        return;
    // The time offered first; the question overwrites it with the operator's answer.
    std::chrono::minutes duration{60};
    QString note;
    if (!m_askShelf(this, &duration, &note))
        return;
    for (const QString &tag : tags)
        m_engine.shelve(tag, duration, note, loginName());
}

void AlarmListWindow::unshelveSelected()
{
    for (const QString &tag : selectedTags())
        m_engine.unshelve(tag, loginName());
}

void AlarmListWindow::removeSelected()
{
    const QStringList tags = selectedTags();
    QString note;
    // The order matters: with nothing selected the operator is not asked for a note. Cancelling
    // leaves every alarm as it was.
    if (tags.isEmpty() || !m_askNote(this, &note))
        return;
    for (const QString &tag : tags)
        m_engine.removeFromService(tag, note, loginName());
}

void AlarmListWindow::returnSelected()
{
    for (const QString &tag : selectedTags())
        m_engine.returnToService(tag, loginName());
}

bool AlarmListWindow::askNoteInDialog(QWidget *parent, QString *note)
{
    bool ok = false;
    *note = QInputDialog::getText(parent, QStringLiteral("Out of service"),
                                  QStringLiteral("&Note:"), QLineEdit::Normal, QString(), &ok);
    // Tells a cancelled box from an empty note, which is accepted.
    return ok;
}

bool AlarmListWindow::askShelfInDialog(QWidget *parent, std::chrono::minutes *duration,
                                       QString *note)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("frmShelve"));
    dialog.setWindowTitle(QStringLiteral("Shelve"));
    auto *minutes = new QSpinBox(&dialog);
    minutes->setObjectName(QStringLiteral("spnMinutes"));
    // The range comes before the value, because a spin box cuts its value to the range in force:
    // with the default top of 99, a value of 120 would become 99.
    minutes->setRange(int(AlarmEngine::MinShelf.count()), int(AlarmEngine::MaxShelf.count()));
    minutes->setValue(int(duration->count()));
    minutes->setSuffix(QStringLiteral(" min"));
    auto *text = new QLineEdit(&dialog);
    text->setObjectName(QStringLiteral("txtNote"));
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Shelve"));
    auto *form = new QFormLayout(&dialog);
    // The form makes each field the buddy of its label, so Alt+F and Alt+N reach them.
    form->addRow(QStringLiteral("&For:"), minutes);
    form->addRow(QStringLiteral("&Note:"), text);
    form->addRow(box);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // On cancel both outputs keep what the caller put in them.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *duration = std::chrono::minutes(minutes->value());
    *note = text->text();
    return true;
}

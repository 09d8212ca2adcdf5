// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleetdetail.h"

#include "alarms/alarmengine.h"
#include "fleet/fleetservice.h"
#include "measure/textforms.h"
#include "ui/common/prioritycolor.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTableWidget>

namespace {
// Fills the station window's alarm table, keeps its buttons in step with the selection and asks
// for a shelf's time and note. refreshAlarms() rebuilds the rows from the service's snapshot and
// restores the selection from the tags in m_chosen, since an alarm's row may change. Button states
// and commands read the selection back through selectedTags(), which depends on the tag stored in
// each cell. The enum order is the column order on screen.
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
    const QDateTime local = at.toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(local.time(), QStringLiteral("HH:mm:ss"));
}

// A missing value gives an empty cell, so it cannot be read as a zero.
QString number(const std::optional<double> &v)
{
    return v ? numberToText(*v) : QString();
}
} // namespace

void FleetDetail::refreshAlarms()
{
    // As the station's own list does: only the operator's rows are kept
    // across a refresh, the others follow the top row.
    const QScopedValueRollback refreshing(m_refreshing, true);
    const StationSnapshot *s = m_service.snapshot(m_station);
    const QList<FleetAlarm> shown = s ? s->alarms : QList<FleetAlarm>();
    // Selection belongs to row numbers, not alarms: if the alarm in row 2 moves to row 0, the old
    // selection would mark a different one. It is dropped here and rebuilt by tag below.
    m_alarms->clearSelection();
    m_alarms->setRowCount(int(shown.size()));
    for (int row = 0; row < shown.size(); ++row) {
        const FleetAlarm &a = shown[row];
        const QString texts[ColumnCount] = {localTime(a.since), a.tag,           a.state,
                                            number(a.value),    number(a.limit), a.priority};
        for (int c = 0; c < ColumnCount; ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            item->setData(Qt::UserRole, a.tag);
            if (c == PriorityColumn)
                if (const auto p = AlarmNames::priorityFromName(a.priority))
                    item->setBackground(priorityColor(*p));
            QFont f = item->font();
            f.setBold(a.unacknowledged());
            item->setFont(f);
            // The table owns its items and deletes the one this replaces.
            m_alarms->setItem(row, c, item);
        }
        // Select adds to what is already selected, so several chosen alarms all come back.
        if (m_chosen.contains(a.tag))
            m_alarms->selectionModel()->select(m_alarms->model()->index(row, 0),
                                               QItemSelectionModel::Select |
                                                   QItemSelectionModel::Rows);
    }
    // None of the chosen alarms is left. The top row is selected for the keys, but m_chosen stays
    // empty, so the next refresh selects whatever is on top then instead of holding on to this
    // tag.
    if (selectedTags().isEmpty()) {
        m_chosen.clear();
        if (!shown.isEmpty()) {
            // NoUpdate moves only the keyboard position; the selection follows in its own step.
            m_alarms->selectionModel()->setCurrentIndex(m_alarms->model()->index(0, 0),
                                                        QItemSelectionModel::NoUpdate);
            m_alarms->selectionModel()->select(m_alarms->model()->index(0, 0),
                                               QItemSelectionModel::Select |
                                                   QItemSelectionModel::Rows);
        }
    }
    m_alarms->resizeColumnsToContents();
    m_alarms->setVisible(!shown.isEmpty());
    m_empty->setVisible(shown.isEmpty());
    enableForSelection();
    // This button works without a selection, so it depends on the whole list and not on
    // enableForSelection().
    bool anyUnacknowledged = false;
    for (const FleetAlarm &a : shown)
        anyUnacknowledged = anyUnacknowledged || a.unacknowledged();
    m_ackAll->setEnabled(anyUnacknowledged);
}

void FleetDetail::enableForSelection()
{
    const bool any = !selectedTags().isEmpty();
    m_ack->setEnabled(any);
    m_shelve->setEnabled(any);
}

QStringList FleetDetail::selectedTags() const
{
    QStringList tags;
    for (const QModelIndex &i : m_alarms->selectionModel()->selectedRows())
        tags << i.data(Qt::UserRole).toString();
    return tags;
}

// minutes goes in as the value first shown. Both results are written only on acceptance, so after
// a cancel the caller's values stand.
bool FleetDetail::askShelfInDialog(QWidget *parent, int *minutes, QString *note)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("frmShelve"));
    dialog.setWindowTitle(QStringLiteral("Shelve"));
    auto *spin = new QSpinBox(&dialog);
    spin->setObjectName(QStringLiteral("spnMinutes"));
    // Set before the value, because a spin box starts with a range of 0 to 99 and would cut a
    // longer time down to 99.
    spin->setRange(int(AlarmEngine::MinShelf.count()), int(AlarmEngine::MaxShelf.count()));
    spin->setValue(*minutes);
    spin->setSuffix(QStringLiteral(" min"));
    auto *text = new QLineEdit(&dialog);
    text->setObjectName(QStringLiteral("txtNote"));
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Shelve"));
    auto *form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("&For:"), spin);
    form->addRow(QStringLiteral("&Note:"), text);
    form->addRow(box);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *minutes = spin->value();
    *note = text->text();
    return true;
}

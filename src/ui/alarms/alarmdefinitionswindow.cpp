// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmdefinitionswindow.h"

#include "alarms/alarmengine.h"
#include "measure/textforms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Lets the operator edit limit alarms and system alarms in two tables, and hands them on only as a
// whole set. The constructor fills the tables from the given definitions; from then on the cells
// hold the edits, and m_base is the copy apply() starts from. OK runs apply(), which reads the
// rows back, checks the set and passes it to m_define, and the window closes only if all of that
// succeeds. These values are the limit table's column indexes, so their order must match its
// header labels.
enum Column
{
    QuantityColumn,
    LimitColumn,
    ValueColumn,
    DeadbandColumn,
    OnDelayColumn,
    OffDelayColumn,
    PriorityColumn,
    LatchingColumn,
    ColumnCount
};

// Column indexes of the system table, in the order of its header labels; the last value is the
// number of columns.
enum SystemColumn
{
    SystemNameColumn,
    SystemOnColumn,
    SystemDelayColumn,
    SystemPriorityColumn,
    SystemColumnCount
};

const QColor BadCell(0xff, 0xc0, 0xc0);
} // namespace

AlarmDefinitionsWindow::AlarmDefinitionsWindow(const AlarmDefinitions &definitions, Define define,
                                               QWidget *parent)
    : QWidget(parent, Qt::Window), m_base(definitions), m_define(std::move(define)),
      m_table(new QTableWidget(0, ColumnCount, this)),
      m_system(new QTableWidget(0, SystemColumnCount, this)), m_messages(new QLabel(this)),
      m_storedFaults(new QLabel(this))
{
    setObjectName(QStringLiteral("frmAlarms"));
    setWindowTitle(QStringLiteral("Alarms"));
    m_table->setObjectName(QStringLiteral("tblLimits"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Quantity"), QStringLiteral("Limit"), QStringLiteral("Value"),
         QStringLiteral("Deadband"), QStringLiteral("On-delay (s)"),
         QStringLiteral("Off-delay (s)"), QStringLiteral("Priority"), QStringLiteral("Latching")});
    m_table->verticalHeader()->hide();
    m_messages->setObjectName(QStringLiteral("lblMessages"));
    m_messages->setWordWrap(true);
    QPalette pal = m_messages->palette();
    pal.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x00));
    m_messages->setPalette(pal);
    m_storedFaults->setObjectName(QStringLiteral("lblStoredFaults"));
    m_storedFaults->setWordWrap(true);
    m_storedFaults->setPalette(pal);
    // Hidden explicitly, since a child that is not would appear with the window. storedFaults()
    // takes this state to mean that there are none.
    m_storedFaults->hide();
    for (const LimitDefinition &d : definitions.limits)
        addRow(d);
    m_system->setObjectName(QStringLiteral("tblSystem"));
    m_system->setHorizontalHeaderLabels({QStringLiteral("System alarm"), QStringLiteral("On"),
                                         QStringLiteral("On-delay (s)"),
                                         QStringLiteral("Priority")});
    m_system->verticalHeader()->hide();
    // Row n shows definitions.system[n], and the window offers no way to add or remove these rows;
    // apply() relies on that when it pairs them with m_base.system by index.
    for (const SystemDefinition &d : definitions.system) {
        const int row = m_system->rowCount();
        m_system->insertRow(row);
        auto *name = new QTableWidgetItem(AlarmNames::conditionName(d.condition));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        m_system->setItem(row, SystemNameColumn, name);
        auto *on = new QCheckBox(m_system);
        on->setChecked(d.enabled);
        m_system->setCellWidget(row, SystemOnColumn, on);
        m_system->setItem(row, SystemDelayColumn,
                          new QTableWidgetItem(QString::number(d.onDelay.count())));
        auto *priority = new QComboBox(m_system);
        for (int p = 0; p < 3; ++p)
            priority->addItem(AlarmNames::priorityName(AlarmPriority(p)), p);
        // The items are added in the order of the values 0 to 2, so a priority is also its own
        // index.
        priority->setCurrentIndex(int(d.priority));
        m_system->setCellWidget(row, SystemPriorityColumn, priority);
    }
    m_system->resizeColumnsToContents();

    auto *add = new QPushButton(QStringLiteral("&Add"), this);
    auto *remove = new QPushButton(QStringLiteral("&Remove"), this);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    add->setObjectName(QStringLiteral("cmdAdd"));
    remove->setObjectName(QStringLiteral("cmdRemove"));
    ok->setObjectName(QStringLiteral("cmdOK"));
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    ok->setDefault(true);
    // qOverload picks the addRow() without arguments; the bare name would be ambiguous.
    connect(add, &QPushButton::clicked, this, qOverload<>(&AlarmDefinitionsWindow::addRow));
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = m_table->currentRow();
        // currentRow() is -1 when no cell is current. The row leaves only the table here; the
        // definitions follow when OK applies what remains.
        if (row >= 0)
            m_table->removeRow(row);
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        if (apply())
            close();
    });
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_storedFaults);
    layout->addWidget(m_table, 3);
    layout->addWidget(m_system, 2);
    layout->addWidget(m_messages);
    layout->addLayout(buttons);
    m_table->resizeColumnsToContents();
    // The header's length is the sum of the column widths, so the columns have to be fitted to
    // their contents first.
    resize(m_table->horizontalHeader()->length() + 4 * fontMetrics().averageCharWidth(),
           fontMetrics().height() * 20);
}

// Starts from LimitDefinition's own defaults, with the deadband that goes with its quantity, and
// makes the value the current cell, ready for the operator to type the limit.
void AlarmDefinitionsWindow::addRow()
{
    LimitDefinition d;
    d.deadband = defaultDeadband(d.quantity);
    addRow(d);
    m_table->setCurrentCell(m_table->rowCount() - 1, ValueColumn);
}

void AlarmDefinitionsWindow::addRow(const LimitDefinition &d)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    auto *quantity = new QComboBox(m_table);
    for (const QuantitySpec &q : Quantities) {
        if (q.alarmable)
            quantity->addItem(QString::fromUtf8(q.alarmName), int(q.quantity));
    }
    // Looked up by its data: quantities that are not alarmable are left out of the list, so an
    // index can differ from the enum value.
    quantity->setCurrentIndex(quantity->findData(int(d.quantity)));
    auto *limit = new QComboBox(m_table);
    for (int l = 0; l < AlarmLimitCount; ++l)
        limit->addItem(AlarmNames::limitName(AlarmLimit(l)), l);
    limit->setCurrentIndex(int(d.limit));
    auto *priority = new QComboBox(m_table);
    for (int p = 0; p < 3; ++p)
        priority->addItem(AlarmNames::priorityName(AlarmPriority(p)), p);
    priority->setCurrentIndex(int(d.priority));
    auto *latching = new QCheckBox(m_table);
    latching->setChecked(d.latching);
    m_table->setCellWidget(row, QuantityColumn, quantity);
    m_table->setCellWidget(row, LimitColumn, limit);
    m_table->setCellWidget(row, PriorityColumn, priority);
    m_table->setCellWidget(row, LatchingColumn, latching);
    m_table->setItem(row, ValueColumn, new QTableWidgetItem(numberToText(d.value)));
    m_table->setItem(row, DeadbandColumn, new QTableWidgetItem(numberToText(d.deadband)));
    m_table->setItem(row, OnDelayColumn, new QTableWidgetItem(QString::number(d.onDelay.count())));
    m_table->setItem(row, OffDelayColumn,
                     new QTableWidgetItem(QString::number(d.offDelay.count())));
    // A new quantity starts at its own deadband.
    connect(quantity, &QComboBox::currentIndexChanged, this, [this, quantity] {
        // The row is looked up when the signal comes, because removing an earlier row moves this
        // one up: a combo box made in row 2 is in row 1 once row 0 is gone. The connection is made
        // after the quantity is selected and the cells are filled, so loading a row keeps its
        // stored deadband.
        for (int r = 0; r < m_table->rowCount(); ++r) {
            if (m_table->cellWidget(r, QuantityColumn) == quantity)
                m_table->item(r, DeadbandColumn)
                    ->setText(
                        numberToText(defaultDeadband(Quantity(quantity->currentData().toInt()))));
        }
    });
}

void AlarmDefinitionsWindow::showStoredFaults(const QStringList &faults)
{
    m_storedFaults->setText(
        tr("Stored but not in force, left out as the program started (OK stores the set "
           "shown):\n%1")
            .arg(faults.join(u'\n')));
    m_storedFaults->setVisible(!faults.isEmpty());
}

QString AlarmDefinitionsWindow::storedFaults() const
{
    // isHidden() tells only of the label's own state. isVisible() would also be false while the
    // window itself is not shown, and the faults would seem to be gone.
    return m_storedFaults->isHidden() ? QString() : m_storedFaults->text();
}

QString AlarmDefinitionsWindow::messages() const
{
    return m_messages->text();
}

// Reads both tables into a copy of m_base, marks the cells it cannot take, and returns true only
// when m_define reports no reason against the set. The limits are rebuilt from an empty list, so
// removed rows drop out. Any problem found stops it before m_define is called.
bool AlarmDefinitionsWindow::apply()
{
    QStringList problems;
    AlarmDefinitions defs = m_base;
    defs.limits.clear();
    const QLocale locale;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        // Marks from the last try are cleared first. addRow() puts an item in these four columns
        // of every row, so item() is not null here.
        for (int c : {ValueColumn, DeadbandColumn, OnDelayColumn, OffDelayColumn})
            m_table->item(row, c)->setBackground(QBrush());
        LimitDefinition d;
        d.quantity = Quantity(static_cast<QComboBox *>(m_table->cellWidget(row, QuantityColumn))
                                  ->currentData()
                                  .toInt());
        d.limit = AlarmLimit(
            static_cast<QComboBox *>(m_table->cellWidget(row, LimitColumn))->currentData().toInt());
        d.priority =
            AlarmPriority(static_cast<QComboBox *>(m_table->cellWidget(row, PriorityColumn))
                              ->currentData()
                              .toInt());
        d.latching =
            static_cast<QCheckBox *>(m_table->cellWidget(row, LatchingColumn))->isChecked();
        const QString name = QString::fromUtf8(quantitySpec(d.quantity).alarmName) + u' ' +
                             AlarmNames::limitName(d.limit);
        const auto readNumber = [&](int column, const QString &what, double &out) {
            bool ok = false;
            // Read in the operator's locale: under a German one, 7,5 is seven and a half. A
            // failure leaves 0 in out and reading goes on, so one press of OK shows the unreadable
            // cells of all rows together.
            out = locale.toDouble(m_table->item(row, column)->text().trimmed(), &ok);
            if (!ok) {
                problems << tr("Row %1, %2: the %3 must be a number.").arg(row + 1).arg(name, what);
                m_table->item(row, column)->setBackground(BadCell);
            }
        };
        const auto readSeconds = [&](int column, const QString &what, std::chrono::seconds &out) {
            bool ok = false;
            // A fraction such as 2.5 is refused, not rounded. A negative number still parses, as
            // no range is checked at this point.
            out = std::chrono::seconds(
                locale.toLongLong(m_table->item(row, column)->text().trimmed(), &ok));
            if (!ok) {
                problems
                    << tr("Row %1, %2: the %3 must be whole seconds.").arg(row + 1).arg(name, what);
                m_table->item(row, column)->setBackground(BadCell);
            }
        };
        readNumber(ValueColumn, tr("limit"), d.value);
        readNumber(DeadbandColumn, tr("deadband"), d.deadband);
        readSeconds(OnDelayColumn, tr("on-delay"), d.onDelay);
        readSeconds(OffDelayColumn, tr("off-delay"), d.offDelay);
        // Each table row gives one entry, in table order, so the row in a DefinitionError is also
        // the row in the table.
        defs.limits.append(d);
    }
    for (int row = 0; row < m_system->rowCount() && row < defs.system.size(); ++row) {
        SystemDefinition &d = defs.system[row];
        QTableWidgetItem *delay = m_system->item(row, SystemDelayColumn);
        delay->setBackground(QBrush());
        d.enabled =
            static_cast<QCheckBox *>(m_system->cellWidget(row, SystemOnColumn))->isChecked();
        d.priority =
            AlarmPriority(static_cast<QComboBox *>(m_system->cellWidget(row, SystemPriorityColumn))
                              ->currentData()
                              .toInt());
        bool ok = false;
        d.onDelay = std::chrono::seconds(locale.toLongLong(delay->text().trimmed(), &ok));
        if (!ok) {
            problems << tr("%1: the on-delay must be whole seconds.")
                            .arg(AlarmNames::conditionName(d.condition));
            delay->setBackground(BadCell);
        }
    }
    // Only once all cells could be read: a failed one left 0 in its place, and validate() would be
    // judging a number nobody typed.
    if (problems.isEmpty()) {
        for (const DefinitionError &e : validate(defs)) {
            // A row below 0 stands for an error outside the limit rows. Its condition, if it has
            // one, serves as the row in the system table, so the system definitions must be in the
            // order of the condition values.
            if (e.row < 0) {
                problems << e.message;
                if (e.condition)
                    m_system->item(int(*e.condition), SystemDelayColumn)->setBackground(BadCell);
                continue;
            }
            problems << tr("Row %1: %2").arg(e.row + 1).arg(e.message);
            // Any field other than these three marks the value cell, so an error in a row always
            // has a cell to point at.
            const int column = e.field == QLatin1String("deadband")    ? DeadbandColumn
                               : e.field == QLatin1String("on-delay")  ? OnDelayColumn
                               : e.field == QLatin1String("off-delay") ? OffDelayColumn
                                                                       : ValueColumn;
            m_table->item(e.row, column)->setBackground(BadCell);
        }
    }
    if (!problems.isEmpty()) {
        m_messages->setText(problems.join(u'\n'));
        return false;
    }
    // A returned reason means the set is in force but was not stored. The window stays open, so
    // the operator sees why and can press OK again.
    if (const std::optional<QString> why = m_define(defs)) {
        m_messages->setText(tr("In force for this run, but not stored: %1").arg(*why));
        return false;
    }
    m_messages->clear();
    m_storedFaults->hide();
    return true;
}

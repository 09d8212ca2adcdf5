// SPDX-License-Identifier: GPL-3.0-or-later
#include "commportdialog.h"

#include "core/apptexts.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Builds a dialog that takes a serial port as free text or from a list row. Each row stores under
// EntryRole, in column 0, the text that picking it puts into the entry, worked out by entryFor
// when the row is made. Selecting a row copies that text through pick, and activating one also
// accepts the dialog. text() reads the entry alone, so whatever is typed after a pick is what
// counts.
constexpr int EntryRole = Qt::UserRole;
}

CommPortDialog::CommPortDialog(const QString &prompt, const QString &title,
                               const QList<SerialPortEntry> &ports, QWidget *parent)
    : QDialog(parent), m_entry(new QLineEdit(this)), m_list(new QTreeWidget(this))
{
    setWindowTitle(title);
    m_entry->setObjectName(QStringLiteral("portEntry"));
    m_list->setObjectName(QStringLiteral("portList"));

    auto *label = new QLabel(prompt, this);
    label->setBuddy(m_entry);
    auto *found =
        new QLabel(ports.isEmpty() ? AppTexts::CommPortNoneFound : AppTexts::CommPortFound, this);

    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels(AppTexts::CommPortListColumns);
    for (const SerialPortEntry &port : ports) {
        auto *item = new QTreeWidgetItem(m_list);
        // A port without a number leaves this column blank; entryFor then falls back to the
        // device.
        item->setText(0, port.number ? QString::number(*port.number) : QString());
        item->setText(1, port.device);
        item->setText(2, port.description);
        item->setText(3, port.manufacturer);
        item->setData(0, EntryRole, entryFor(port));
    }
    for (int column = 0; column < m_list->columnCount(); ++column)
        m_list->resizeColumnToContents(column);
    m_list->setVisible(!ports.isEmpty());
    // A row picked by the operator fills the entry; the list only taking the
    // keyboard focus (Tab) makes a row current without picking it.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        // The selection also changes when it is cleared; the entry then keeps its text.
        const QList<QTreeWidgetItem *> picked = m_list->selectedItems();
        if (!picked.isEmpty())
            pick(picked.first());
    });
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        // Picked again before accepting, in case the operator has typed over the entry since
        // selecting the row.
        pick(item);
        accept();
    });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_entry);
    layout->addWidget(found);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    // The entry keeps the focus, so typing a number works as it always did.
    m_entry->setFocus();
}

QString CommPortDialog::text() const
{
    // Returned as typed, neither trimmed nor checked.
    return m_entry->text();
}

QString CommPortDialog::entryFor(const SerialPortEntry &port)
{
    // Tests whether a number is present, not its value: number 0 gives "0".
    return port.number ? QString::number(*port.number) : port.device;
}

void CommPortDialog::pick(QTreeWidgetItem *item)
{
    if (item)
        m_entry->setText(item->data(0, EntryRole).toString());
}

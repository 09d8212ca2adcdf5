// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleetwindow.h"

#include "fleet/fleetservice.h"
#include "fleetdetail.h"
#include "fleettablemodel.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

FleetWindow::FleetWindow(FleetService &service, QWidget *parent)
    : QWidget(parent, Qt::Window), m_service(service), m_model(new FleetTableModel(service, this)),
      m_sorted(new FleetSortModel(this)), m_filter(new QLineEdit(this)),
      m_table(new QTableView(this)), m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("frmFleet"));
    setWindowTitle(QStringLiteral("Fleet: %1").arg(service.options().brokerText));
    m_filter->setObjectName(QStringLiteral("txtFleetFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Filter by station name"));
    m_filter->setClearButtonEnabled(true);
    m_table->setObjectName(QStringLiteral("tblFleet"));
    m_status->setObjectName(QStringLiteral("lblFleetConnection"));
    auto *filterLabel = new QLabel(QStringLiteral("&Station:"), this);
    filterLabel->setBuddy(m_filter);

    m_sorted->setSourceModel(m_model);
    m_sorted->setFilterKeyColumn(FleetTableModel::StationColumn);
    m_sorted->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_sorted->setDynamicSortFilter(true);
    m_sorted->sort(0);
    m_table->setModel(m_sorted);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->hide();
    // Fixed row heights: nothing is measured per row, and fifty rows fit a
    // 1080-line screen.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setStretchLastSection(false);
    const int charWidth = fontMetrics().averageCharWidth();
    // In average characters: the status with its date and time, a reading
    // with its age.
    const int widths[FleetTableModel::ColumnCount] = {10, 32, 13, 9, 13, 13, 13, 13,
                                                      13, 13, 16, 8, 20, 15, 24};
    for (int c = 0; c < FleetTableModel::ColumnCount; ++c)
        m_table->setColumnWidth(c, widths[c] * charWidth);
    m_table->viewport()->installEventFilter(this);
    m_table->installEventFilter(this);

    auto *top = new QHBoxLayout;
    top->addWidget(filterLabel);
    top->addWidget(m_filter, 1);
    top->addWidget(m_status);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table);

    connect(m_filter, &QLineEdit::textChanged, m_sorted,
            &QSortFilterProxyModel::setFilterFixedString);
    connect(m_table, &QTableView::activated, this, [this](const QModelIndex &index) {
        openDetail(index.data(FleetTableModel::StationRole).toString());
    });
    connect(&service, &FleetService::connectionChanged, this, &FleetWindow::showConnection);
    showConnection(service.connected(), {});

    const int rowsHeight = ShownRows * m_table->verticalHeader()->defaultSectionSize() +
                           m_table->horizontalHeader()->sizeHint().height() +
                           m_filter->sizeHint().height() + 4 * layout->contentsMargins().top();
    int width = 0;
    for (int w : widths)
        width += w * charWidth;
    QSize size(width + 4 * charWidth, rowsHeight);
    if (const QScreen *s = screen())
        size = size.boundedTo(s->availableGeometry().size());
    resize(size);
    m_table->setFocus();
}

void FleetWindow::showConnection(bool connected, const QString &why)
{
    m_status->setText(connected
                          ? QStringLiteral("Connected to %1").arg(m_service.options().brokerText)
                          : QStringLiteral("Not connected to %1%2")
                                .arg(m_service.options().brokerText,
                                     why.isEmpty() ? QString() : QStringLiteral(": ") + why));
}

bool FleetWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Paint) {
        const bool handled = QWidget::eventFilter(watched, event);
        emit painted();
        return handled;
    }
    // Enter opens the row's detail whatever the platform's activation key.
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            m_table->currentIndex().isValid()) {
            openDetail(m_table->currentIndex().data(FleetTableModel::StationRole).toString());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

FleetDetail *FleetWindow::detail(const QString &station) const
{
    for (const QPointer<FleetDetail> &d : m_details)
        if (d && d->station() == station)
            return d;
    return nullptr;
}

FleetDetail *FleetWindow::openDetail(const QString &station)
{
    if (station.isEmpty())
        return nullptr;
    FleetDetail *d = detail(station);
    if (!d) {
        m_details.removeAll(nullptr);
        d = new FleetDetail(m_service, station, this);
        m_details.append(d);
    }
    d->show();
    d->raise();
    d->activateWindow();
    return d;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "linewindow.h"

#include "linetablemodel.h"
#include "link/linestate.h"
#include "measure/linestatistics.h"
#include "ui/common/programicon.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Every column as wide as its title or its widest text, once: measuring the
// cells as they change would measure every row on every refresh.
QTableView *table(const QString &name, LineTableModel *model, QWidget *parent)
{
    auto *t = new QTableView(parent);
    t->setObjectName(name);
    // The view does not take ownership of the model; here each model belongs to the window.
    t->setModel(model);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    // Rows keep the default height whatever they hold, which lets the constructor work out the
    // height of the module table by multiplication.
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->setWordWrap(false);
    QHeaderView *header = t->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    const QFontMetrics cells(t->font());
    const QFontMetrics titles(header->font());
    // The header's margin on both sides, plus two average characters of air.
    const int margin = 2 * t->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                       cells.averageCharWidth() * 2;
    for (int c = 0; c < model->columnCount(); ++c) {
        // Titles and cells may use different fonts, so each text is measured in its own. A title
        // of 60 pixels over a sample of 110 gives 110 plus the margin.
        const int width =
            std::max(titles.horizontalAdvance(model->headerData(c, Qt::Horizontal).toString()),
                     cells.horizontalAdvance(model->sample(c)));
        header->resizeSection(c, width + margin);
    }
    header->setStretchLastSection(true);
    return t;
}

} // namespace

// The statistics are held by reference here and in the three models, so they must outlive the
// window.
LineWindow::LineWindow(LineStatistics &statistics, LineStateNow lineState, FaultNow fault,
                       QWidget *parent)
    : QWidget(parent, Qt::Window), m_stats(statistics), m_lineState(std::move(lineState))
{
    setObjectName(QStringLiteral("LineWindow"));
    setWindowTitle(QStringLiteral("Line"));
    setWindowIcon(programIcon());

    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("lblLineState"));
    m_reset = new QPushButton(QStringLiteral("&Reset"), this);
    m_reset->setObjectName(QStringLiteral("cmdReset"));
    m_reset->setToolTip(QStringLiteral("Start counting again from now"));

    // The models come before their views, because table() reads titles and samples from them to
    // set the widths.
    m_moduleModel =
        new LineTableModel(LineTableModel::Table::Modules, m_stats, std::move(fault), this);
    // Only the module table asks for faults, so the other two models get an empty function.
    // Calling it would throw.
    m_outageModel = new LineTableModel(LineTableModel::Table::Outages, m_stats, {}, this);
    m_trafficModel = new LineTableModel(LineTableModel::Table::Traffic, m_stats, {}, this);
    m_modules = table(QStringLiteral("tblModules"), m_moduleModel, this);
    // Every count and the whole time: the columns take what they show.
    m_modules->horizontalHeader()->setStretchLastSection(false);
    m_outages = table(QStringLiteral("tblOutages"), m_outageModel, this);
    m_traffic = table(QStringLiteral("tblTraffic"), m_trafficModel, this);

    // Every module's row in view, with room for the scroll bar a narrow
    // window gives the table.
    m_modules->setMinimumHeight(
        m_modules->horizontalHeader()->sizeHint().height() +
        m_moduleModel->rowCount() * m_modules->verticalHeader()->defaultSectionSize() +
        2 * m_modules->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent));

    auto *top = new QHBoxLayout;
    top->addWidget(m_state, 1);
    top->addWidget(m_reset);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("Replies per module"), this));
    layout->addWidget(m_modules, 0);
    layout->addWidget(new QLabel(QStringLiteral("Losses of the line and its returns"), this));
    // Height to spare goes to the lower two tables, roughly one part to the outages and three to
    // the traffic; the module table has no stretch.
    layout->addWidget(m_outages, 1);
    layout->addWidget(new QLabel(
        QStringLiteral("The last %1 exchanges, newest first").arg(LineStatistics::TrafficKept),
        this));
    layout->addWidget(m_traffic, 3);

    // Redrawn at once, so the operator sees the counts start again without waiting for the timer.
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_stats.reset();
        redraw();
    });
    connect(&m_stats, &LineStatistics::changed, this, &LineWindow::changed);
    m_redraw.setSingleShot(true);
    m_redraw.setInterval(RedrawEvery);
    connect(&m_redraw, &QTimer::timeout, this, &LineWindow::redraw);
    // Fills the state label before sizeHint() is read below, so that its text counts towards the
    // first size of the window.
    redraw();
    int width = 0;
    for (int c = 0; c < m_moduleModel->columnCount(); ++c)
        width += m_modules->horizontalHeader()->sectionSize(c);
    // Wide enough for all the module columns plus four characters, and at least 600 high; a larger
    // size hint wins in either direction.
    resize(sizeHint().expandedTo(QSize(width + 4 * fontMetrics().averageCharWidth(), 600)));
}

// The models, views, label and button are children of the window, and QWidget deletes them.
LineWindow::~LineWindow() = default;

// A running timer is left alone: restarting it on each change would put the redraw off for as long
// as the line stays busy. Changes at 0, 200 and 400 ms give one redraw at about 500 ms, and the
// next change starts a new wait.
void LineWindow::changed()
{
    // A busy line changes the counts five times a second and more; the
    // window shows them twice a second at most.
    if (!m_redraw.isActive())
        m_redraw.start();
}

void LineWindow::redraw()
{
    // A direct call covers whatever redraw was waiting, so the timer need not fire for it again.
    m_redraw.stop();
    m_state->setText(
        QStringLiteral("Line %1; counted since %2; %3 reconnects")
            .arg(lineStateText(m_lineState()),
                 m_stats.since().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            .arg(m_stats.reconnects()));
    m_moduleModel->refresh();
    m_outageModel->refresh();
    m_trafficModel->refresh();
}

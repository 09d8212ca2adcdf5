// SPDX-License-Identifier: GPL-3.0-or-later
#include "linewindow.h"

#include "link/linestate.h"
#include "measure/linestatistics.h"
#include "ui/common/programicon.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The bad replies, each cause a column of its own, in the order an operator
// reads them: from "the module said no" to "the line babbles".
constexpr ExchangeOutcome BadCauses[] = {
    ExchangeOutcome::Question, ExchangeOutcome::EmptyField,    ExchangeOutcome::NoNumber,
    ExchangeOutcome::Unframed, ExchangeOutcome::TrailingBytes, ExchangeOutcome::Overflow,
};

QString dayAndTime(const QDateTime &at)
{
    return at.isValid() ? at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                        : QString();
}

QTableWidget *table(const QString &name, const QStringList &titles, QWidget *parent)
{
    auto *t = new QTableWidget(0, int(titles.size()), parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(titles);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    t->setWordWrap(false);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

void setCell(QTableWidget *t, int row, int column, const QString &text, bool number = false)
{
    QTableWidgetItem *item = t->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        t->setItem(row, column, item);
    }
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (item->text() != text)
        item->setText(text);
}

QString count(quint64 n)
{
    return QLocale().toString(n);
}

} // namespace

LineWindow::LineWindow(LineStatistics &statistics, LineStateNow lineState,
                       std::function<bool(NoticeSource)> fault, QWidget *parent)
    : LineWindow(
          statistics, std::move(lineState),
          [fault = std::move(fault)](Module m) { return fault(moduleSpec(m).noticeSource); },
          parent)
{
}

LineWindow::LineWindow(LineStatistics &statistics, LineStateNow lineState, FaultNow fault,
                       QWidget *parent)
    : QWidget(parent, Qt::Window), m_stats(statistics), m_lineState(std::move(lineState)),
      m_fault(std::move(fault))
{
    setObjectName(QStringLiteral("LineWindow"));
    setWindowTitle(QStringLiteral("Line"));
    setWindowIcon(programIcon());

    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("lblLineState"));
    m_reset = new QPushButton(QStringLiteral("&Reset"), this);
    m_reset->setObjectName(QStringLiteral("cmdReset"));
    m_reset->setToolTip(QStringLiteral("Start counting again from now"));

    QStringList moduleTitles{QStringLiteral("Module"), QStringLiteral("Now"),
                             QStringLiteral("Valid"), QStringLiteral("No reply")};
    for (ExchangeOutcome o : BadCauses)
        moduleTitles << LineStatistics::outcomeName(o);
    moduleTitles << QStringLiteral("Late bytes") << QStringLiteral("Last good reply");
    m_modules = table(QStringLiteral("tblModules"), moduleTitles, this);
    // Every count and the whole time: the columns take what they show.
    m_modules->horizontalHeader()->setStretchLastSection(false);
    m_outages = table(QStringLiteral("tblOutages"),
                      {QStringLiteral("Line lost"), QStringLiteral("Back")}, this);
    m_traffic = table(QStringLiteral("tblTraffic"),
                      {QStringLiteral("Time"), QStringLiteral("Module"), QStringLiteral("Command"),
                       QStringLiteral("Reply bytes"), QStringLiteral("Outcome")},
                      this);

    // Every module's row in view, with room for the scroll bar a narrow
    // window gives the table.
    m_modules->setRowCount(int(m_stats.modules().size()));
    m_modules->setMinimumHeight(
        m_modules->horizontalHeader()->sizeHint().height() +
        m_modules->rowCount() * m_modules->verticalHeader()->defaultSectionSize() +
        2 * m_modules->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent));

    auto *top = new QHBoxLayout;
    top->addWidget(m_state, 1);
    top->addWidget(m_reset);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("Replies per module"), this));
    layout->addWidget(m_modules, 0);
    layout->addWidget(new QLabel(QStringLiteral("Losses of the line and its returns"), this));
    layout->addWidget(m_outages, 1);
    layout->addWidget(new QLabel(
        QStringLiteral("The last %1 exchanges, newest first").arg(LineStatistics::TrafficKept),
        this));
    layout->addWidget(m_traffic, 3);

    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_stats.reset();
        redraw();
    });
    connect(&m_stats, &LineStatistics::changed, this, &LineWindow::changed);
    m_redraw.setSingleShot(true);
    m_redraw.setInterval(RedrawEvery);
    connect(&m_redraw, &QTimer::timeout, this, &LineWindow::redraw);
    redraw();
    resize(sizeHint().expandedTo(QSize(fontMetrics().averageCharWidth() * 190, 600)));
}

void LineWindow::changed()
{
    // A busy line changes the counts five times a second; the window shows
    // them once a second at most.
    if (!m_redraw.isActive())
        m_redraw.start();
}

void LineWindow::redraw()
{
    m_redraw.stop();
    m_state->setText(QStringLiteral("Line %1; counted since %2; %3 reconnects")
                         .arg(lineStateText(m_lineState()), dayAndTime(m_stats.since()))
                         .arg(m_stats.reconnects()));
    showModules();
    showOutages();
    showTraffic();
}

void LineWindow::showModules()
{
    const auto &modules = m_stats.modules();
    m_modules->setRowCount(int(modules.size()));
    for (std::size_t r = 0; r < modules.size(); ++r) {
        const ModuleStatistics &m = modules[r];
        const int row = int(r);
        int c = 0;
        setCell(m_modules, row, c++, LineStatistics::moduleName(m.module));
        setCell(m_modules, row, c++, m_fault(m.module) ? QStringLiteral("in fault") : QString());
        setCell(m_modules, row, c++, count(m.valid), true);
        setCell(m_modules, row, c++, count(m.noReply), true);
        for (ExchangeOutcome o : BadCauses)
            setCell(m_modules, row, c++, count(m.bad[std::size_t(o)]), true);
        setCell(m_modules, row, c++, count(m.lateBytes), true);
        setCell(m_modules, row, c++, dayAndTime(m.lastGood));
    }
}

void LineWindow::showOutages()
{
    const QList<LineOutage> &outages = m_stats.outages();
    m_outages->setRowCount(int(outages.size()));
    // Newest first, as the traffic.
    for (qsizetype i = 0; i < outages.size(); ++i) {
        const LineOutage &o = outages.at(outages.size() - 1 - i);
        setCell(m_outages, int(i), 0, dayAndTime(o.lost));
        setCell(m_outages, int(i), 1,
                o.back.isValid() ? dayAndTime(o.back) : QStringLiteral("still away"));
    }
}

void LineWindow::showTraffic()
{
    const std::deque<TrafficEntry> &traffic = m_stats.traffic();
    m_traffic->setRowCount(int(traffic.size()));
    int row = 0;
    for (auto it = traffic.crbegin(); it != traffic.crend(); ++it, ++row) {
        setCell(m_traffic, row, 0,
                it->at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        setCell(m_traffic, row, 1, LineStatistics::moduleName(it->module));
        setCell(m_traffic, row, 2, LineStatistics::escaped(it->command.toLatin1()));
        setCell(m_traffic, row, 3, LineStatistics::escaped(it->drained));
        setCell(m_traffic, row, 4, LineStatistics::outcomeName(it->outcome));
    }
}

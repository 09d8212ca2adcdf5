// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleetdetail.h"

#include "fleet/fleetservice.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <qcustomplot.h>

namespace {
// A day of points is redrawn at most this often.
constexpr qint64 TrendRedrawMs = 1000;
} // namespace

// Builds the widgets, wires keys, buttons and service signals, and calls refresh() last, when all
// it touches exists. From then on the service drives the window: stationsChanged refreshes it when
// the list names this station, while commandSent and commandAnswered settle the entries send() put
// into m_waiting. The service is held by reference and must outlive the window.
FleetDetail::FleetDetail(FleetService &service, const QString &station, QWidget *parent)
    : QWidget(parent, Qt::Window), m_service(service), m_station(station),
      m_plot(new QCustomPlot(this)), m_alarms(new QTableWidget(this)),
      m_empty(new QLabel(QStringLiteral("No alarms."), this)), m_line(new QPlainTextEdit(this)),
      m_result(new QLabel(this)), m_ack(new QPushButton(QStringLiteral("&Acknowledge"), this)),
      m_ackAll(new QPushButton(QStringLiteral("Acknowledge a&ll"), this)),
      m_shelve(new QPushButton(QStringLiteral("&Shelve..."), this))
{
    setObjectName(QStringLiteral("frmFleetStation"));
    // Closing deletes the window. The service connections below end with it, as it is their
    // context object.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Station %1").arg(station));
    m_plot->setObjectName(QStringLiteral("plotFleetTrend"));
    m_alarms->setObjectName(QStringLiteral("tblAlarms"));
    m_empty->setObjectName(QStringLiteral("lblNoAlarms"));
    m_line->setObjectName(QStringLiteral("txtLineStatistics"));
    m_result->setObjectName(QStringLiteral("lblCommandResult"));
    m_ack->setObjectName(QStringLiteral("cmdAcknowledge"));
    m_ackAll->setObjectName(QStringLiteral("cmdAcknowledgeAll"));
    m_shelve->setObjectName(QStringLiteral("cmdShelve"));

    m_plot->setLocale(QLocale());
    m_plot->setFocusPolicy(Qt::StrongFocus);
    // This ticker reads keys as seconds since the epoch, which is why refreshTrend() divides its
    // milliseconds by 1000.
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss"));
    m_plot->xAxis->setTicker(ticker);
    m_plot->legend->setVisible(true);
    QCPAxisRect *rect = m_plot->axisRect();
    // Each trace has a value axis of its own, so a small pH change is not flattened by the flow's
    // scale. The order here is the index into m_graphs, and the series in refreshTrend() must keep
    // it.
    const struct
    {
        const char *name;
        QColor colour;
        QCPAxis *axis;
    } traces[3] = {{"pH", Qt::darkGreen, m_plot->yAxis},
                   {"pH temperature °C", Qt::red, m_plot->yAxis2},
                   {"Flow l/min", Qt::blue, rect->addAxis(QCPAxis::atRight)}};
    m_plot->yAxis2->setVisible(true);
    for (int i = 0; i < 3; ++i) {
        traces[i].axis->setLabel(QString::fromUtf8(traces[i].name));
        traces[i].axis->setLabelColor(traces[i].colour);
        m_graphs[i] = m_plot->addGraph(m_plot->xAxis, traces[i].axis);
        m_graphs[i]->setName(QString::fromUtf8(traces[i].name));
        QPen pen(traces[i].colour, 1);
        pen.setCosmetic(true);
        m_graphs[i]->setPen(pen);
        m_graphs[i]->setAdaptiveSampling(true);
    }
    m_line->setReadOnly(true);
    m_plot->setMinimumHeight(fontMetrics().height() * 16);

    // The count and the labels must match the Column enum in fleetdetailalarms.cpp, by which
    // refreshAlarms() fills the cells.
    m_alarms->setColumnCount(6);
    m_alarms->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Tag"),
                                         QStringLiteral("State"), QStringLiteral("Value"),
                                         QStringLiteral("Limit"), QStringLiteral("Priority")});
    m_alarms->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_alarms->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_alarms->verticalHeader()->hide();
    m_alarms->horizontalHeader()->setStretchLastSection(true);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_ack, m_ackAll, m_shelve})
        buttons->addWidget(b);
    buttons->addWidget(m_result, 1);
    auto *alarms = new QWidget(this);
    auto *alarmsLayout = new QVBoxLayout(alarms);
    alarmsLayout->setContentsMargins(0, 0, 0, 0);
    alarmsLayout->addWidget(m_alarms);
    alarmsLayout->addWidget(m_empty);
    alarmsLayout->addLayout(buttons);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_plot);
    split->addWidget(alarms);
    split->addWidget(m_line);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setStretchFactor(2, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split);

    // The keys of the station's own alarm list.
    const auto key = [this](const QKeySequence &sequence, QPushButton *button) {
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
    connect(m_ack, &QPushButton::clicked, this, [this] {
        for (const QString &tag : selectedTags())
            send(QStringLiteral("acknowledge"), tag);
    });
    connect(m_ackAll, &QPushButton::clicked, this,
            [this] { send(QStringLiteral("acknowledge_all"), {}); });
    connect(m_shelve, &QPushButton::clicked, this, &FleetDetail::shelveSelected);
    connect(m_alarms, &QTableWidget::itemSelectionChanged, this, [this] {
        // refreshAlarms() changes the selection itself; only changes made outside it count as the
        // operator's choice. The buttons follow the selection in both cases.
        if (!m_refreshing)
            m_chosen = selectedTags();
        enableForSelection();
    });
    // Pressing the row that refreshAlarms() selected on its own changes no selection, so the
    // signal above stays quiet. This makes that row the operator's choice as well.
    connect(m_alarms, &QTableWidget::pressed, this, [this] { m_chosen = selectedTags(); });

    connect(&service, &FleetService::stationsChanged, this, [this](const QStringList &changed) {
        if (changed.contains(m_station))
            refresh();
    });
    connect(&service, &FleetService::commandSent, this,
            [this](const QString &id, bool sent, const QString &why) {
                // A command that went out stays in m_waiting for the station's answer. A failed
                // one is taken out here, so nothing waits for it any longer.
                if (!m_waiting.contains(id) || sent)
                    return;
                tell(QStringLiteral("%1 not sent: %2").arg(m_waiting.take(id), why));
            });
    connect(&service, &FleetService::commandAnswered, this, [this](const FleetCommandResult &r) {
        // Answers to commands that were not sent from this window have no entry in m_waiting and
        // are passed over.
        if (r.station != m_station || !m_waiting.contains(r.requestId))
            return;
        const QString what = m_waiting.take(r.requestId);
        tell(r.accepted ? QStringLiteral("%1: accepted").arg(what)
                        : QStringLiteral("%1: refused, %2").arg(what, r.reason));
    });
    refresh();
    resize(fontMetrics().averageCharWidth() * 110, fontMetrics().height() * 40);
    m_alarms->setFocus();
}

void FleetDetail::tell(const QString &text)
{
    m_result->setText(text);
    m_result->setToolTip(text);
}

// The request id ties the later result to the description kept in m_waiting. An empty tag
// addresses no single alarm, as acknowledge_all does.
void FleetDetail::send(const QString &action, const QString &tag, int minutes, const QString &note)
{
    FleetCommand c = FleetCommand::make(m_station, action, tag);
    c.minutes = minutes;
    c.note = note;
    QString what = action;
    // Done before the tag is added, so "acknowledge_all" reads "acknowledge all" while an
    // underscore within a tag is kept.
    what.replace(u'_', u' ');
    if (!tag.isEmpty())
        what += u' ' + tag;
    // Entered before m_service.send(), so a failure reported from within that call already finds
    // its id, and its text replaces the waiting one.
    m_waiting.insert(c.requestId, what);
    tell(QStringLiteral("%1: sent, waiting for the station").arg(what));
    m_service.send(c);
}

void FleetDetail::shelveSelected()
{
    // Taken before the question is asked: a modal box lets service signals through, and a refresh
    // may change the selection meanwhile. The commands go to the alarms that were selected at the
    // start.
    const QStringList tags = selectedTags();
    if (tags.isEmpty())
        return;
    // The dialog opens with this value and overwrites it when accepted.
    int minutes = 60;
    QString note;
    if (!m_askShelf(this, &minutes, &note))
        return;
    for (const QString &tag : tags)
        send(QStringLiteral("shelve"), tag, minutes, note);
}

// Alarms are rebuilt on every call, the statistics only when their text differs, and the trend at
// most once per TrendRedrawMs. Without a snapshot the statistics keep their last text.
void FleetDetail::refresh()
{
    refreshAlarms();
    const StationSnapshot *s = m_service.snapshot(m_station);
    if (s && !s->lineJson.isEmpty()) {
        const QString text =
            QString::fromUtf8(QJsonDocument::fromJson(s->lineJson).toJson(QJsonDocument::Indented));
        // Setting the same text again would throw away the reader's scroll position and selection.
        if (text != m_line->toPlainText())
            m_line->setPlainText(text);
    }
    // With the trend drawn at 10000 ms, a refresh at 10400 leaves it alone and one at 11000
    // redraws it. Points skipped in between are not lost, as refreshTrend() reads the whole trend.
    if (m_service.nowMs() - m_trendShownMs >= TrendRedrawMs)
        refreshTrend();
}

void FleetDetail::refreshTrend()
{
    // Stamped before the check for points, so a station without a trend is also looked up only
    // once per interval.
    m_trendShownMs = m_service.nowMs();
    const FleetTrend *trend = m_service.trend(m_station);
    if (!trend || trend->points().empty())
        return;
    QVector<QCPGraphData> series[3];
    for (auto &d : series)
        d.reserve(qsizetype(trend->points().size()));
    for (const FleetTrend::Point &p : trend->points()) {
        const double t = double(p.atMs) / 1000.0;
        series[0].append({t, double(p.ph)});
        series[1].append({t, double(p.temperature)});
        series[2].append({t, double(p.flow)});
    }
    // The time first: each scale fits what that time shows.
    m_plot->xAxis->setRange(double(trend->points().front().atMs) / 1000.0,
                            double(trend->points().back().atMs) / 1000.0 + 1);
    for (int i = 0; i < 3; ++i) {
        // The flag says the points are already in time order, so QCustomPlot does not sort them.
        // The range above, from front() to back(), rests on the same order.
        m_graphs[i]->data()->set(series[i], true);
        // The first argument lets the scale shrink again after a peak has gone; the second counts
        // only points within the time range set above.
        m_graphs[i]->rescaleValueAxis(false, true);
    }
    // Queued, so several requests in one pass of the event loop end in a single redraw.
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

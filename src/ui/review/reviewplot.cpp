// SPDX-License-Identifier: GPL-3.0-or-later
#include "reviewplot.h"

#include <QLocale>
#include <QResizeEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <qcustomplot.h>

// The bands of the plot, drawn in one pass over the time range shown.
class BandsItem : public QCPAbstractItem
{
public:
    explicit BandsItem(QCustomPlot *plot) : QCPAbstractItem(plot)
    {
        setObjectName(QStringLiteral("bands"));
        setSelectable(false);
        setClipToAxisRect(true);
        // Whole pixels, crisp: smoothed, a band of one pixel would be two
        // pale ones.
        setAntialiased(false);
    }

    void setBands(const QList<ReviewPlot::Band> &bands)
    {
        m_bands = bands;
        // In time order, so that a lane's neighbours meet in one pass.
        std::stable_sort(
            m_bands.begin(), m_bands.end(),
            [](const ReviewPlot::Band &a, const ReviewPlot::Band &b) { return a.from < b.from; });
    }
    const QList<ReviewPlot::Band> &bands() const { return m_bands; }

    // A negative distance tells the plot that nothing was hit, so the bands never take a click.
    double selectTest(const QPointF &, bool, QVariant *) const override { return -1; }

protected:
    // Keeps one pending run per lane. A band that meets its lane's run in the same colour
    // lengthens it; otherwise the run is painted and a new one begins. This merging keeps the
    // shading even, since see-through fills painted over each other would grow darker.
    void draw(QCPPainter *painter) override
    {
        if (m_bands.isEmpty())
            return;
        QCPAxis *axis = parentPlot()->xAxis;
        const QRect area = clipAxisRect()->rect();
        const QCPRange range = axis->range();
        constexpr double Strip = 4; // px, a lane's strip
        constexpr int ShadeAlpha = 56;
        struct Run
        {
            double from = 0;
            // An end before the start means that no run is pending; flush() puts a painted run
            // back into that state.
            double to = -1;
            QColor colour;
        };
        std::array<Run, ReviewPlot::BandLanes> runs{};
        const auto flush = [&](int lane) {
            Run &r = runs[std::size_t(lane)];
            if (r.to < r.from)
                return;
            QColor shade = r.colour;
            shade.setAlpha(ShadeAlpha);
            painter->fillRect(QRectF(r.from, area.top(), r.to - r.from, area.height()), shade);
            // Strips are stacked from the top: lane 2 takes the pixels from 8 to 12 below the
            // edge.
            painter->fillRect(QRectF(r.from, area.top() + lane * Strip, r.to - r.from, Strip),
                              r.colour);
            r.to = r.from - 1;
        };
        for (const ReviewPlot::Band &b : std::as_const(m_bands)) {
            if (b.to < range.lower || b.from > range.upper)
                continue;
            // A lane out of range is drawn in the nearest one, which also keeps the index into
            // runs valid. The stored band is unchanged.
            const int lane = std::clamp(b.lane, 0, ReviewPlot::BandLanes - 1);
            // Whole pixels: the column a time falls in is the band's.
            const double x0 = std::floor(axis->coordToPixel(std::max(b.from, range.lower)));
            // At least one pixel wide: a band from 120.3 to 120.6 covers 120 to 121, and one of no
            // length at exactly 120 does too.
            const double x1 =
                std::max(x0 + 1, std::ceil(axis->coordToPixel(std::min(b.to, range.upper))));
            Run &r = runs[std::size_t(lane)];
            // With a run from 100 to 104, a band starting at 105 joins it and one starting at 106
            // begins a new run.
            if (r.to >= r.from && x0 <= r.to + 1 && b.colour == r.colour) {
                // A short band inside a longer one must not cut it: 100 to 200 followed by 120 to
                // 130 still ends at 200.
                r.to = std::max(r.to, x1);
                continue;
            }
            flush(lane);
            r = {x0, x1, b.colour};
        }
        // The last run of a lane has no successor to push it out, so it is painted here.
        for (int lane = 0; lane < ReviewPlot::BandLanes; ++lane)
            flush(lane);
    }

private:
    QList<ReviewPlot::Band> m_bands;
};

ReviewPlot::ReviewPlot(const Looks &looks, QWidget *parent)
    : QWidget(parent), m_plot(new QCustomPlot(this))
{
    m_plot->setObjectName(QStringLiteral("plotArea"));
    m_plot->setLocale(QLocale());
    m_plot->setFocusPolicy(Qt::StrongFocus);
    // Focus given to this widget lands on the plot inside; keys the plot does not use travel up to
    // the window.
    setFocusProxy(m_plot);
    m_plot->setNoAntialiasingOnDrag(true);
    m_plot->yAxis->setVisible(false);
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setTickCount(8);
    m_plot->xAxis->setTicker(ticker);
    QCPAxisRect *rect = m_plot->axisRect();
    for (std::size_t i = 0; i < LogColumnCount; ++i) {
        const TraceLook &look = looks[i];
        // An axis per column, so that each trace can be fitted without squeezing the others.
        QCPAxis *scale = rect->addAxis(look.scaleOnLeft ? QCPAxis::atLeft : QCPAxis::atRight);
        scale->setLabel(look.scaleLabel);
        const QPen pen(look.colour);
        scale->setBasePen(pen);
        scale->setTickPen(pen);
        scale->setSubTickPen(pen);
        scale->setLabelColor(look.colour);
        scale->setTickLabelColor(look.colour);
        QCPGraph *trace = m_plot->addGraph(m_plot->xAxis, scale);
        trace->setName(look.name);
        // One pixel, whatever the scale: a wider line goes through the
        // painter's stroker, which takes seconds over a month's min/max
        // zigzag; a one-pixel line costs what its pixels cost.
        QPen line(look.colour, 1);
        line.setCosmetic(true);
        trace->setPen(line);
        trace->setAdaptiveSampling(true);
        m_scales[i] = scale;
        m_traces[i] = trace;
    }
    m_cursor = new QCPItemStraightLine(m_plot);
    m_cursor->setObjectName(QStringLiteral("reviewCursor"));
    m_cursor->setPen(QPen(Qt::black, 1, Qt::DashLine));
    m_cursor->setVisible(false);

    // Shading behind the traces and over the grid.
    m_plot->addLayer(QStringLiteral("bands"), m_plot->layer(QStringLiteral("grid")),
                     QCustomPlot::limAbove);
    // The layer is looked up by name, so it has to be added before the item is moved to it. The
    // item belongs to the plot, which deletes it.
    m_bands = new BandsItem(m_plot);
    m_bands->setLayer(QStringLiteral("bands"));

    rect->setRangeDrag(Qt::Horizontal);
    rect->setRangeZoom(Qt::Horizontal);
    // No vertical axis is given, so neither dragging nor the wheel can shift the value scales that
    // setPoints() fits.
    rect->setRangeDragAxes(m_plot->xAxis, nullptr);
    rect->setRangeZoomAxes(m_plot->xAxis, nullptr);
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_plot->installEventFilter(this);
    connect(m_plot->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
            &ReviewPlot::timeRangeChanged);
    connect(m_plot, &QCustomPlot::mousePress, this,
            [this](QMouseEvent *e) { m_pressedAt = e->position().toPoint(); });
    // A release counts as a click if it lies less than 4 pixels from the press, across and down
    // added: 2 and 1 is a click, 2 and 2 is a drag.
    connect(m_plot, &QCustomPlot::mouseRelease, this, [this](QMouseEvent *e) {
        if (e->button() == Qt::LeftButton &&
            (e->position().toPoint() - m_pressedAt).manhattanLength() < 4)
            emit clicked(m_plot->xAxis->pixelToCoord(e->position().x()));
    });
}

ReviewPlot::~ReviewPlot() = default;

QSize ReviewPlot::sizeHint() const
{
    // QCustomPlot declares its size hints protected. Through the QWidget base they can be called,
    // and being virtual they still give the plot's own answer.
    return static_cast<const QWidget *>(m_plot)->sizeHint();
}

QSize ReviewPlot::minimumSizeHint() const
{
    return static_cast<const QWidget *>(m_plot)->minimumSizeHint();
}

void ReviewPlot::resizeEvent(QResizeEvent *)
{
    // There is no layout here, so the plot has to be fitted to the widget by hand.
    m_plot->setGeometry(rect());
}

bool ReviewPlot::eventFilter(QObject *watched, QEvent *event)
{
    // Told before the plot lays itself out anew, as the plot's own width.
    if (watched == m_plot && event->type() == QEvent::Resize)
        emit resized();
    return QWidget::eventFilter(watched, event);
}

void ReviewPlot::setTimeRange(double lower, double upper)
{
    // A range that differs from the present one makes the axis report it, so timeRangeChanged() is
    // emitted from within this call.
    m_plot->xAxis->setRange(lower, upper);
}

ReviewPlot::Range ReviewPlot::timeRange() const
{
    const QCPRange r = m_plot->xAxis->range();
    return {r.lower, r.upper};
}

void ReviewPlot::setTimeFormat(const QString &format)
{
    // Relies on the date and time ticker set in the constructor; with another kind the cast would
    // give null.
    m_plot->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>()->setDateTimeFormat(format);
}

double ReviewPlot::pixelOfTime(double t) const
{
    return m_plot->xAxis->coordToPixel(t);
}

void ReviewPlot::setTraceShown(LogColumn c, bool shown)
{
    trace(c)->setVisible(shown);
    scale(c)->setVisible(shown);
    // Showing the trace again does not bring its points back; they have to be set anew with
    // setPoints().
    if (!shown)
        trace(c)->data()->clear();
}

bool ReviewPlot::isTraceShown(LogColumn c) const
{
    return trace(c)->visible();
}

bool ReviewPlot::isScaleShown(LogColumn c) const
{
    return scale(c)->visible();
}

void ReviewPlot::setPoints(LogColumn c, const QVector<double> &times, const QVector<double> &values)
{
    // The last argument promises that the times are sorted, so the plot does not sort them. Points
    // out of order would upset the searches by time, drawnAt() among them.
    trace(c)->setData(times, values, true);
    bool found = false;
    // Fits against the time range of this moment, so the range has to be set before the points.
    const QCPRange fit = trace(c)->getValueRange(found, QCP::sdBoth, m_plot->xAxis->range());
    if (found) {
        // Values from 10 to 30 get a margin of 1 and a scale from 9 to 31. A flat trace at 20 has
        // no height to take a share of and gets 19.5 to 20.5. With no point in range the scale
        // stays as it was.
        const double margin = fit.size() > 0 ? fit.size() * 0.05 : 0.5;
        scale(c)->setRange(fit.lower - margin, fit.upper + margin);
    }
}

int ReviewPlot::pointCount(LogColumn c) const
{
    return trace(c)->data()->size();
}

double ReviewPlot::drawnAt(LogColumn c, double t) const
{
    const auto points = trace(c)->data();
    // Finds the first point at or after the time; the exact comparison below then refuses a mere
    // neighbour.
    const auto it = points->findBegin(t, false);
    return it != points->constEnd() && it->key == t ? it->value : std::nan("");
}

QString ReviewPlot::scaleLabel(LogColumn c) const
{
    return scale(c)->label();
}

ReviewPlot::Range ReviewPlot::scaleRange(LogColumn c) const
{
    const QCPRange r = scale(c)->range();
    return {r.lower, r.upper};
}

void ReviewPlot::showCursorAt(double t)
{
    // Two points with the same time make the line upright. It runs the full height of the plot, so
    // the values 0 and 1 need only differ.
    m_cursor->point1->setCoords(t, 0);
    m_cursor->point2->setCoords(t, 1);
    m_cursor->setVisible(true);
}

void ReviewPlot::addRunMark(double t)
{
    // The plot owns the mark; m_runMarks holds plain pointers for reading the times back.
    auto *mark = new QCPItemStraightLine(m_plot);
    mark->setObjectName(QStringLiteral("runMark"));
    mark->setPen(QPen(QColor(0x70, 0x70, 0x70), 1, Qt::DotLine));
    mark->point1->setCoords(t, 0);
    mark->point2->setCoords(t, 1);
    m_runMarks.push_back(mark);
}

QList<double> ReviewPlot::runMarks() const
{
    QList<double> times;
    for (const QCPItemStraightLine *mark : m_runMarks)
        times << mark->point1->coords().x();
    return times;
}

void ReviewPlot::setNotes(const QList<NoteMark> &notes)
{
    // Made at the first call, so a plot without notes has none of this; notes() and noteTextAt()
    // therefore allow for null.
    if (!m_notes)
        m_notes = new NoteMarks(m_plot);
    m_notes->set(notes);
}

QList<NoteMark> ReviewPlot::notes() const
{
    return m_notes ? m_notes->marks() : QList<NoteMark>();
}

QString ReviewPlot::noteTextAt(const QPoint &pixel) const
{
    // The pixel comes in this widget's coordinates and is turned into the plot's before the
    // search.
    return m_notes ? m_notes->textAt(m_plot->mapFrom(this, pixel)) : QString();
}

void ReviewPlot::setBands(const QList<Band> &bands)
{
    m_bands->setBands(bands);
}

QList<ReviewPlot::Band> ReviewPlot::bands() const
{
    return m_bands->bands();
}

void ReviewPlot::redraw()
{
    // Queued, so several changes in a row, each with its redraw(), end in one drawing.
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void ReviewPlot::render(QCPPainter &painter, QSize size)
{
    m_plot->toPainter(&painter, size.width(), size.height());
}

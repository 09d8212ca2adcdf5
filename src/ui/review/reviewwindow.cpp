// SPDX-License-Identifier: GPL-3.0-or-later
#include "reviewwindow.h"

#include "core/apptexts.h"
#include "core/operatordialogs.h"
#include "core/workerthread.h"
#include "measure/textforms.h"
#include "review/logreadjob.h"
#include "review/tracetexts.h"
#include "reviewplot.h"
#include "ui/common/plotfile.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

// A quick file appears complete, a slow one with its progress.
constexpr std::chrono::milliseconds ShowAfter{250};
constexpr std::chrono::milliseconds ProgressEvery{100};
constexpr double PanStep = 0.1; // of the span, per arrow key
constexpr double ZoomStep = 2;  // per key

const std::array<QColor, LogColumnCount> TraceColours = {
    QColor(0xc0, 0x39, 0x2b), QColor(0xe6, 0x7e, 0x22), QColor(0x8e, 0x44, 0xad),
    QColor(0x7f, 0x8c, 0x8d), QColor(0x1f, 0x6f, 0xb4), QColor(0x16, 0xa0, 0x85),
    QColor(0x27, 0x8e, 0x3c), QColor(0x2c, 0x3e, 0x50)};

QString traceTitle(std::size_t i)
{
    // The names, units and colours are parallel lists in the order of LogColumn; a column added to
    // one needs its entry at the same place in the others. A name that equals its unit is not
    // written twice.
    const QString &name = AppTexts::ReviewTraceNames.at(qsizetype(i));
    const QString &unit = AppTexts::ReviewTraceUnits.at(qsizetype(i));
    return name == unit ? name : name + QStringLiteral(" (") + unit + u')';
}

} // namespace

ReviewWindow::ReviewWindow(const QString &fileName, OperatorDialogs &dialogs, QWidget *parent)
    : QMainWindow(parent), m_fileName(fileName), m_dialogs(dialogs),
      m_job(new LogReadJob(fileName, this)), m_progressTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("frmReview"));
    setWindowTitle(AppTexts::reviewCaption(QFileInfo(fileName).fileName()));
    auto *client = new QWidget(this);
    auto *layout = new QVBoxLayout(client);
    // Sets m_plot, so it comes before the plot is put into the layout. It also comes before
    // buildControls(), which already switches traces on and off.
    buildPlot();
    layout->addWidget(m_plot, 1);
    auto *controls = new QWidget(client);
    buildControls(controls);
    layout->addWidget(controls);
    setCentralWidget(client);

    // The keys of the main window's File menu: Alt+F, Ctrl+S; Ctrl+W closes.
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    QAction *save = file->addAction(QStringLiteral("&Save Plot..."));
    save->setObjectName(QStringLiteral("mnuSavePlot"));
    save->setShortcut(QKeySequence::Save);
    // Nothing has been read yet, so there is nothing to save.
    save->setEnabled(false);
    connect(save, &QAction::triggered, this, [this] {
        ReviewPlot *plot = m_plot;
        savePlot({shownSize(*plot),
                  [plot](QCPPainter &painter, QSize size) { plot->render(painter, size); },
                  [this] { return shownTable(); }},
                 m_dialogs);
    });
    QAction *journal = file->addAction(QStringLiteral("Open Alarm &Journal..."));
    journal->setObjectName(QStringLiteral("mnuOpenJournal"));
    journal->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    journal->setEnabled(false);
    connect(journal, &QAction::triggered, this, &ReviewWindow::askForJournal);
    QAction *close = file->addAction(QStringLiteral("&Close"));
    close->setObjectName(QStringLiteral("mnuClose"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(close, &QAction::triggered, this, &QWidget::close);

    m_progressTimer->setInterval(ProgressEvery);
    connect(m_progressTimer, &QTimer::timeout, this, &ReviewWindow::showProgress);
    connect(m_job, &LogReadJob::finished, this, &ReviewWindow::readingDone);
    resize(1100, 650);
}

ReviewWindow::~ReviewWindow()
{
    if (m_journalThread) {
        // The flag is raised before the wait, so that the thread has been told to stop by the time
        // join() blocks. The window's members outlive the thread this way.
        m_journalCancel->store(true);
        m_journalThread->join();
    }
}

void ReviewWindow::buildPlot()
{
    ReviewPlot::Looks looks;
    for (std::size_t i = 0; i < LogColumnCount; ++i) {
        // Temperatures and millivolts on the left, the rest on the right.
        looks[i] = {AppTexts::ReviewTraceNames.at(qsizetype(i)), traceTitle(i), TraceColours[i],
                    i < 4};
    }
    m_plot = new ReviewPlot(looks, this);
    m_plot->setObjectName(QStringLiteral("plotReview"));
    connect(m_plot, &ReviewPlot::timeRangeChanged, this, &ReviewWindow::timeRangeChanged);
    // A click that does not drag places the cursor.
    connect(m_plot, &ReviewPlot::clicked, this, [this](double t) {
        // Until the reading is done there are no rows for a cursor to point at, and the click is
        // ignored.
        if (m_columns)
            setCursorTime(t);
    });
    // Wider or narrower, the plot needs more or fewer points.
    connect(m_plot, &ReviewPlot::resized, this, &ReviewWindow::refill);
}

void ReviewWindow::buildControls(QWidget *panel)
{
    auto *rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    auto *switches = new QHBoxLayout;
    for (std::size_t i = 0; i < LogColumnCount; ++i) {
        auto *box = new QCheckBox(AppTexts::ReviewTraceNames.at(qsizetype(i)), panel);
        box->setObjectName(QStringLiteral("chkTrace_%1").arg(i));
        box->setProperty("index", int(i));
        QPalette palette = box->palette();
        palette.setColor(QPalette::WindowText, TraceColours[i]);
        box->setPalette(palette);
        switches->addWidget(box);
        m_switches[i] = box;
        // A copy for each box, taken into the lambda by value; the loop's counter is gone when the
        // box is toggled.
        const auto column = static_cast<LogColumn>(i);
        connect(box, &QCheckBox::toggled, this,
                [this, column](bool on) { setTraceShown(column, on); });
    }
    switches->addStretch(1);
    rows->addLayout(switches);

    m_readout = new QLabel(panel);
    m_readout->setObjectName(QStringLiteral("lblCursor"));
    m_readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rows->addWidget(m_readout);
    m_damage = new QLabel(panel);
    m_damage->setObjectName(QStringLiteral("lblDamage"));
    m_damage->setVisible(false);
    rows->addWidget(m_damage);

    auto *reading = new QHBoxLayout;
    m_progress = new QProgressBar(panel);
    m_progress->setObjectName(QStringLiteral("barProgress"));
    m_progress->setFormat(AppTexts::ReviewReading + QStringLiteral(" %p%"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), panel);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(m_cancel, &QPushButton::clicked, this, &ReviewWindow::stopReading);
    reading->addWidget(m_progress, 1);
    reading->addWidget(m_cancel);
    rows->addLayout(reading);

    m_rows = new QLabel(this);
    m_rows->setObjectName(QStringLiteral("lblRows"));
    statusBar()->addWidget(m_rows, 1);
    m_journal = new QLabel(this);
    m_journal->setObjectName(QStringLiteral("lblJournal"));
    m_journal->setVisible(false);
    statusBar()->addWidget(m_journal);

    for (LogColumn c : FirstShown)
        m_switches[columnIndex(c)]->setChecked(true);
    // Checking a box above has already called setTraceShown() through toggled, but a box left
    // unchecked emits nothing. This pass reaches those too, and hides traces that the plot would
    // otherwise show from the start.
    for (std::size_t i = 0; i < LogColumnCount; ++i)
        setTraceShown(static_cast<LogColumn>(i), m_switches[i]->isChecked());
}

void ReviewWindow::startReading()
{
    // One reading per window: a second call does nothing, either while the first is under way or
    // once its rows are here.
    if (isReading() || m_columns)
        return;
    m_job->start();
    m_progressTimer->start();
    // Started before showProgress(), which compares the time elapsed with ShowAfter.
    m_sinceStart.start();
    showProgress();
}

bool ReviewWindow::isReading() const
{
    // The timer doubles as the flag for a reading under way. It runs from startReading() until
    // readingDone(), so a cancelled reading still counts until its job has finished.
    return m_progressTimer->isActive();
}

void ReviewWindow::showProgress()
{
    // A file that takes a while shows its progress, once it is known to be
    // a log: a file that is none never brings a window up.
    if (!isVisible() && !m_leaving && m_job->rowsRead() > 0 &&
        std::chrono::milliseconds(m_sinceStart.elapsed()) >= ShowAfter)
        show();
    const qint64 size = m_job->fileSize();
    if (size <= 0) {
        m_progress->setRange(0, 0); // how far is not known: busy
        return;
    }
    m_progress->setRange(0, 1000);
    // In thousandths, multiplied before dividing, as whole numbers would otherwise give 0 up to
    // the end: 30 of 120 bytes give 250, shown as 25 %. The cap holds the bar at full should more
    // bytes be read than the size tells.
    m_progress->setValue(int(std::min<qint64>(1000, m_job->bytesRead() * 1000 / size)));
}

void ReviewWindow::stopReading()
{
    if (!isReading())
        return;
    // The thread may be in the middle of a piece; the window goes now and
    // is deleted when the thread has ended.
    m_leaving = true;
    // Only asks the job to stop. Its finished signal leads to readingDone(), which sees m_leaving
    // and deletes the window.
    m_job->cancel();
    hide();
}

void ReviewWindow::readingDone()
{
    // Stopped first, so isReading() is false from here on and a later close deletes the window
    // itself instead of waiting for a job that has ended.
    m_progressTimer->stop();
    LogReadResult result = m_job->takeResult();
    // Both are tested, as the job may have read the file to its end just before it was cancelled;
    // the rows are then dropped.
    if (m_leaving || result.outcome == LogReadResult::Outcome::Cancelled) {
        // Not a plain delete: this runs inside a signal of m_job, a child of this window, which
        // would be destroyed while still emitting.
        deleteLater();
        return;
    }
    if (result.outcome != LogReadResult::Outcome::Read) {
        // A slow file may have brought the window up with its progress; it goes before the message
        // is shown.
        hide();
        m_dialogs.message(result.outcome == LogReadResult::Outcome::CannotOpen
                              ? AppTexts::logOpenFailed(m_fileName, result.reason)
                              : AppTexts::reviewNoRows(m_fileName),
                          AppTexts::OpenLogTitle);
        deleteLater();
        return;
    }
    // From here on clicks place the cursor and startReading() refuses to run again.
    m_columns = std::move(result.columns);
    m_summary = result.summary;
    showRows();
    // Comes after the rows are in place, so a quick file's window appears complete. For a slow one
    // that is already up it changes nothing.
    show();
    emit rowsShown();
}

void ReviewWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        pan(-PanStep);
        break;
    case Qt::Key_Right:
        pan(PanStep);
        break;
    case Qt::Key_Plus:
    // The plus sign shares its key with "=" on many keyboards, so zooming in works without Shift.
    case Qt::Key_Equal:
    case Qt::Key_Up:
        // The factor applies to the span: a half zooms in, and 2 zooms out by the same step.
        zoom(1 / ZoomStep);
        break;
    case Qt::Key_Minus:
    case Qt::Key_Down:
        zoom(ZoomStep);
        break;
    case Qt::Key_Home:
        showAll();
        break;
    default:
        // Other keys go to the base class, and the return leaves it to decide whether the event is
        // accepted.
        QMainWindow::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ReviewWindow::closeEvent(QCloseEvent *event)
{
    // During a reading the window may not be deleted yet, so it is cancelled and hidden, and
    // readingDone() deletes it later. Otherwise no signal is still to come and it is deleted from
    // here.
    if (isReading())
        stopReading();
    else
        deleteLater();
    event->accept();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alarms/alarmjournalreader.h"
#include "notes/note.h"
#include "review/logcolumns.h"
#include "review/logparser.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QThread>
#include <array>
#include <atomic>
#include <memory>
#include <optional>

class LogReadJob;
class OperatorDialogs;
class WorkerThread;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class ReviewPlot;

// A log file looked back on: the eight numbers of its rows as traces the
// operator switches on and off, each on a scale of its own, against a date
// and time axis that spans the whole file; the logging runs' starts marked,
// and a cursor whose time and values are read out below the plot.
//
// The file is read on a thread of its own; meanwhile the window shows a
// progress bar and Cancel and nothing of the file. Cancel, or closing the
// window, stops the reading, hides the window and deletes it once the thread
// has ended. A file that cannot be opened or holds no rows is told in a box
// and the window goes without ever having been shown.
class ReviewWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Traces shown when a file is opened.
    static constexpr std::array<LogColumn, 3> FirstShown = {LogColumn::Therm1, LogColumn::Ph,
                                                            LogColumn::LitersPerMin};

    ReviewWindow(const QString &fileName, OperatorDialogs &dialogs, QWidget *parent = nullptr);
    ~ReviewWindow() override;

    // Starts reading; the window shows itself when the rows are in, or
    // earlier with its progress bar when the file takes a while.
    void startReading();
    bool isReading() const;

    // What the window holds once read; null before.
    const LogColumns *columns() const { return m_columns.get(); }
    const LogReadSummary &summary() const { return m_summary; }

    // The time axis's range, seconds since the epoch.
    void setTimeRange(double from, double to);
    // Puts the cursor at the time (seconds since the epoch) and reads it out.
    void setCursorTime(double t);
    std::optional<double> cursorTime() const { return m_cursorTime; }

    void setTraceShown(LogColumn c, bool shown);

    // Alarm journals beside the log: "File" -> "Open Alarm Journal..." asks
    // for one (starting at the journal of the log's first month); each file
    // opened adds its transitions to those before. Read on a thread of its
    // own; the intervals are shaded in their priority's colour and the
    // cursor names the alarms in alarm at its time.
    void askForJournal();
    void openJournal(const QString &fileName);
    bool isReadingJournal() const { return m_journalReading; }
    // The thread reading them, while there is one: the window stops it and
    // waits for it as it goes.
    QThread *journalThread() const;
    QStringList journalFiles() const { return m_journalFiles; }
    const QList<AlarmInterval> &alarmIntervals() const { return m_intervals; }
    // The notes of the log's time, read with the journals from the notes
    // folder beside theirs, each as it now reads (a correction in place).
    const QList<ShownNote> &notes() const { return m_notes; }
    // Where the notes beside a journal file are.
    static QString notesFolderBeside(const QString &journalFile);

signals:
    // The reading ended with the rows shown.
    void rowsShown();
    // A journal was read and its intervals drawn (or it was refused).
    void journalShown();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildPlot();
    void buildControls(QWidget *panel);
    void readingDone();
    void showProgress();
    void stopReading();
    void showRows();
    void timeRangeChanged();
    void refill();
    void updateReadout();
    void zoom(double factor);
    void pan(double fraction);
    void showAll();
    QByteArray shownTable() const;
    void journalRead(const AlarmJournalContents &contents, const QList<AlarmInterval> &intervals);
    void showIntervals();
    void showNotes();

    QString m_fileName;
    OperatorDialogs &m_dialogs;
    LogReadJob *m_job = nullptr;
    QTimer *m_progressTimer = nullptr;
    QElapsedTimer m_sinceStart;
    std::shared_ptr<const LogColumns> m_columns;
    LogReadSummary m_summary;

    ReviewPlot *m_plot = nullptr;
    std::array<QCheckBox *, LogColumnCount> m_switches{};
    std::optional<double> m_cursorTime;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_damage = nullptr;
    QLabel *m_readout = nullptr;
    QLabel *m_rows = nullptr;
    QLabel *m_journal = nullptr;
    QStringList m_journalFiles;
    qint64 m_journalDamaged = 0;
    QList<AlarmInterval> m_intervals;
    QList<ShownNote> m_notes;
    bool m_journalReading = false;
    // The thread reading journals, stopped and waited for when the window goes.
    std::unique_ptr<WorkerThread> m_journalThread;
    std::shared_ptr<std::atomic<bool>> m_journalCancel;
    bool m_settingRange = false;
    bool m_leaving = false; // cancelled or closed while reading
};

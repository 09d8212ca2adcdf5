// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calibration/calibrationdisplay.h"
#include "graph.h"
#include "logging/loggingdisplay.h"
#include "measure/measurementdisplay.h"
#include "measure/measurementrecord.h"
#include "measure/quantities.h"

#include <QMainWindow>
#include <array>

class Knob;
class MonitorModel;
class Selector;
class Slide;
class StatusPanel;
class TwoStateButton;
class QAction;
class QGroupBox;
class ElidedLabel;
class QLabel;
class QRadioButton;

namespace FrmMainLayout {
enum class ButtonId;
enum class KnobId;
} // namespace FrmMainLayout

// The main window: the three instrument groups, the trend graph, the status
// bar and the menus. It only shows: it follows the model it is bound to, and
// what the operator asks of the program leaves it as a signal. Every control carries the objectName
// the operators' documentation gives it; tests and tools find controls by that name.
class frmMain : public QMainWindow, public CalibrationDisplay, public LoggingDisplay
{
    Q_OBJECT
public:
    // programFolder holds icons/redlight.bmp and icons/greenlight.bmp.
    explicit frmMain(const QString &programFolder, QWidget *parent = nullptr);

    // The menus and the read-outs, in the screen's coordinates: what a window
    // that comes up by itself must leave clear.
    QRect operatorArea() const;

    // The window's part of the program's start-up: the logging panel, the
    // thermistor range knobs, and the time axis around the present.
    void load(const QDateTime &now);

    // From here on the read-outs, bars, switches, the thermistor choice and
    // the plot switch show what the model holds.
    void bind(MonitorModel &model);

    // LoggingDisplay
    void appendToFirstPanel(const QString &text) override;
    void showLogging(bool logging) override;
    void showLogNote(const QString &note) override;

    // A note of the program's own in the first panel ("Demo: simulated
    // instruments"); the first text logging writes there replaces it.
    void showNote(const QString &note);

    // CalibrationDisplay
    void setPhSwitchEnabled(bool enabled) override;

    // A point of the trend, stamped at the moment it is added.
    void plotPoint(Graph::Trace trace, const QDateTime &at, double y);
    void plotGap(Graph::Trace trace, const QDateTime &at);
    Graph &trendGraph() const { return *CWGraph1; }

    // The read-out of a quantity in alarm, framed in its priority's colour
    // (invalid: not in alarm).
    void setReadoutAlarm(Readout readout, const QColor &color);

signals:
    // "Exit", or the window closed through its frame: the program ends.
    void exitRequested();
    void openLogRequested();
    void savePlotRequested();
    void publishingRequested();
    // File > Report...: a report for a period the operator names.
    void reportRequested();
    // File > Fleet...: the stations of a broker in a window of their own.
    void fleetRequested();
    void commPortRequested();
    void logSetupRequested();
    void logStopRequested();
    void calibrationRequested();
    // The operator switched a channel.
    void channelSwitched(Channel channel, bool on);
    void totaliserResetClicked();
    // 0 to 2: the option button of thermistor 1 to 3.
    void thermistorChosen(OptionIndex index);
    // The operator switched plotting.
    void plotSwitched(bool on);
    // Station menu: the Unattended item, the Line window.
    void unattendedSwitched(bool on);
    void lineWindowRequested();
    // Station menu: the alarm definitions, the alarm list.
    void alarmDefinitionsRequested();
    void alarmListRequested();
    // Station menu: Note... (Ctrl+N), an operator's note on the data.
    void noteRequested();
    // Station menu: who is told of alarms, and how.
    void notificationsRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildGroups(QWidget *client);
    void buildGraphControls(QWidget *frame);
    void buildStatusBar();
    void buildMenus();
    void connectControls();
    Knob *knob(FrmMainLayout::KnobId k) const;
    TwoStateButton *button(FrmMainLayout::ButtonId b) const;
    TwoStateButton *channelSwitch(Channel c) const;
    QPixmap loadPicture(const QString &name) const;
    // The status bar's panels, Panel1 to Panel4, by what each shows.
    enum class StatusSlot
    {
        Note,    // the port, the log file, the demo's note
        CursorX, // the graph cursor's time
        CursorY, // the graph cursor's value
        Logging, // "Logging" or "Not Logging" with its light
    };
    StatusPanel *panel(StatusSlot slot) const
    {
        return m_panels.at(static_cast<std::size_t>(slot));
    }

    void setReadout(Readout readout, const QString &text);
    void showFreshness(Quantity quantity, bool fresh);
    void showWatch();
    void setBar(Bar bar, double value);
    void clearBar(Bar bar);

    void ApplyPhRange();
    void GraphMode_Change(double value);
    void CWGraph1_CursorChange(Graph::Cursor cursor, double y);

    QString m_programFolder;
    bool m_firstPanelNote = false;
    // What the tables built, each in the order of its table's enum.
    std::array<QGroupBox *, 3> m_groups{};
    std::array<StatusPanel *, 4> m_panels{};
    std::array<QLabel *, ReadoutCount> m_readouts{};
    std::array<Slide *, 5> m_bars{};
    std::array<Knob *, 5> m_knobs{};
    std::array<TwoStateButton *, 6> m_buttons{};
    std::array<QRadioButton *, 3> optTherm{};
    Graph *CWGraph1 = nullptr;
    Selector *GraphMode = nullptr;
    QAction *m_logSetup = nullptr;
    QAction *m_logStop = nullptr;
    QAction *m_unattended = nullptr;
    ElidedLabel *m_watch = nullptr;
    QString m_logNote; // the watch's note on a log that stopped and resumed
    MonitorModel *m_model = nullptr;
};

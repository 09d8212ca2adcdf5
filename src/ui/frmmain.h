// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calibration/calibrationdisplay.h"
#include "graph.h"
#include "logging/loggingdisplay.h"
#include "measure/measurementdisplay.h"

#include <QMainWindow>
#include <array>

class Knob;
class Selector;
class Slide;
class StatusPanel;
class TwoStateButton;
class QAction;
class QLabel;
class QRadioButton;

// The main window: the three instrument groups, the trend graph, the status
// bar and the menus. It only shows: the measurement side writes to it through
// MeasurementDisplay, and what the operator asks of the program leaves it as
// a signal. Every control carries the objectName the operators' documentation
// gives it; tests and tools find controls by that name.
class frmMain : public QMainWindow,
                public MeasurementDisplay,
                public CalibrationDisplay,
                public LoggingDisplay
{
    Q_OBJECT
public:
    // programFolder holds icons/redlight.bmp and icons/greenlight.bmp.
    explicit frmMain(const QString &programFolder, QWidget *parent = nullptr);

    // The window's part of the program's start-up: the logging panel, the
    // thermistor range knobs, and the time axis around the present.
    void load(const QDateTime &now);

    // MeasurementDisplay
    void setReadout(Readout readout, const QString &text) override;
    void setBar(Bar bar, double value) override;
    void clearBar(Bar bar) override;
    void showChannelOff(Channel channel) override;

    // LoggingDisplay
    QString litersText() const override;
    void appendToFirstPanel(const QString &text) override;
    void showLogging(bool logging) override;

    // A note of the program's own in the first panel ("Demo: simulated
    // instruments"); the first text logging writes there replaces it.
    void showNote(const QString &note);

    // CalibrationDisplay
    void setPhSwitchEnabled(bool enabled) override;

    // Plotting was paused (the calibration reads went off): the plot switch
    // shows it.
    void showPlotOff();

    // A point of the trend, stamped at the moment it is added.
    void plotPoint(Graph::Trace trace, const QDateTime &at, double y);
    Graph &trendGraph() const { return *CWGraph1; }

signals:
    // "Exit", or the window closed through its frame: the program ends.
    void exitRequested();
    void openLogRequested();
    void savePlotRequested();
    void publishingRequested();
    void commPortRequested();
    void logSetupRequested();
    void logStopRequested();
    void calibrationRequested();
    // The operator switched a channel.
    void channelSwitched(Channel channel, bool on);
    void totaliserResetClicked();
    // 0 to 2: the option button of thermistor 1 to 3.
    void thermistorChosen(int index);
    // The operator switched plotting.
    void plotSwitched(bool on);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildGroups(QWidget *client);
    void buildGraphControls(QWidget *frame);
    void buildStatusBar();
    void buildMenus();
    void connectControls();
    QPixmap loadPicture(const QString &name) const;
    StatusPanel *panel(int number) const
    {
        return m_panels.at(static_cast<std::size_t>(number - 1));
    }

    void ApplyPhRange();
    void GraphMode_Change(double value);
    void CWGraph1_CursorChange(Graph::Cursor cursor, double y);

    QString m_programFolder;
    bool m_firstPanelNote = false;
    std::array<StatusPanel *, 4> m_panels{};
    std::array<QLabel *, 9> m_readouts{};         // in the order of Readout
    std::array<Slide *, 5> m_bars{};              // in the order of Bar
    std::array<TwoStateButton *, 3> m_switches{}; // in the order of Channel
    std::array<QRadioButton *, 3> optTherm{};

    Knob *CWKnobflow = nullptr;
    Knob *CWtherMax = nullptr;
    Knob *CWtherMin = nullptr;
    TwoStateButton *CWButton3 = nullptr;
    TwoStateButton *cwbReset = nullptr;
    Graph *CWGraph1 = nullptr;
    TwoStateButton *cwPlot = nullptr;
    Knob *CWpHmax = nullptr;
    Knob *CWpHmin = nullptr;
    Selector *GraphMode = nullptr;
};

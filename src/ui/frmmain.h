// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/measurementdisplay.h"
#include "measure/polling.h"

#include <QMainWindow>
#include <QPointer>
#include <array>

struct MeasurementRecord;
class Clock;
class Graph;
class SerialLink;
class Knob;
class Slide;
class StatusPanel;
class TwoStateButton;
class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTimer;

// The main window: the three instrument groups, the status bar and the
// menus. Its load is the program's start-up. Every control is a member named
// as the operators' documentation names it, and carries that objectName.
class frmMain : public QMainWindow, public MeasurementDisplay
{
    Q_OBJECT
public:
    // programFolder holds icons/redlight.bmp and icons/greenlight.bmp.
    frmMain(MeasurementRecord &record, SerialLink &link, Clock &clock, const QString &programFolder,
            QWidget *parent = nullptr);
    ~frmMain() override;

    // The start-up sequence, run once.
    void load();

    // MeasurementDisplay
    void setReadout(Readout readout, const QString &text) override;
    void setBar(Bar bar, double value) override;
    void switchChannelOff(Channel channel) override;

    Poller &poller() { return m_poller; }

    // Trend graph handlers
    void PlotTick();
    void ApplyPhRange();
    void GraphMode_Change(double value);
    void CWGraph1_CursorChange(int index, double y);
    StatusPanel *panel(int number) const { return m_panels.at(number - 1); }

    // Menus
    QMenu *mnuFile = nullptr;
    QAction *mnuExit = nullptr;
    QMenu *mnuLog = nullptr;
    QAction *mnuLogSetup = nullptr;
    QAction *mnuStop = nullptr;
    QMenu *mnuCal = nullptr;
    QAction *mnuPhCal = nullptr;
    QAction *mnuComPort = nullptr;

    // Groups
    QGroupBox *Frame3 = nullptr; // Electronic Flow Gauge
    QGroupBox *Frame6 = nullptr; // pH Probe
    QGroupBox *Frame7 = nullptr; // Thermistors

    // Read-outs
    QLabel *lblHz = nullptr;
    QLabel *lblLitersPerMin = nullptr;
    QLabel *liters = nullptr;
    QLabel *lblmV = nullptr;
    QLabel *lblTemp = nullptr;
    QLabel *lblpH = nullptr;
    QLabel *lblTherm1 = nullptr;
    QLabel *lblTherm2 = nullptr;
    QLabel *lblTherm3 = nullptr;

    // Indicators and knobs
    Slide *CWSlideFlow = nullptr;
    Slide *CWSlideLiters = nullptr;
    Slide *CWSlideTherm1 = nullptr;
    Slide *CWSlideTherm2 = nullptr;
    Slide *CWSlideTherm3 = nullptr;
    Knob *CWKnobflow = nullptr;
    Knob *CWtherMax = nullptr;
    Knob *CWtherMin = nullptr;

    // Switches
    TwoStateButton *cwbFlow = nullptr;
    TwoStateButton *CWButton3 = nullptr;
    TwoStateButton *cwbPh = nullptr;
    TwoStateButton *cwbTherm = nullptr;
    TwoStateButton *cwbReset = nullptr;
    std::array<QRadioButton *, 3> optTherm{};

    // The trend graph and its controls
    Graph *CWGraph1 = nullptr;
    TwoStateButton *cwPlot = nullptr;
    Knob *CWpHmax = nullptr;
    Knob *CWpHmin = nullptr;
    QPushButton *Command1 = nullptr;
    Slide *GraphMode = nullptr;
    QTimer *tmrPlot = nullptr;

    QTimer *tmrRd = nullptr;
    QTimer *tmrLogger = nullptr;
    QStatusBar *StatusBar1 = nullptr;

signals:
    // "Exit", or the window closed through its frame: the program ends.
    void exitRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildFlowGroup();
    void buildPhGroup();
    void buildGraphControls();
    void buildThermistorGroup();
    void buildStatusBar();
    void buildMenus();
    QLabel *makeReadout(QGroupBox *group, const char *frameName, const QString &caption,
                        const char *labelName, int leftTw, int topTw);
    QPixmap loadPicture(const QString &name) const;
    void showPlaceholder(QPointer<QWidget> &window, const char *name, const QString &caption);

    MeasurementRecord &m_rec;
    SerialLink &m_link;
    Clock &m_clock;
    QString m_programFolder;
    Poller m_poller;
    std::array<StatusPanel *, 4> m_panels{};
    QPointer<QWidget> m_logWindow;
    QPointer<QWidget> m_calWindow;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/notices.h"
#include "link/seriallink.h"
#include "measure/modules.h"

#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>

class LineStatistics;
class QLabel;
class QPushButton;
class QTableWidget;

// What the line did, for an operator hunting a bad module without another
// tool: per module the replies by how they ended, the late bytes and the
// last good reply; the line's losses and returns; and the last exchanges as
// they went, the reply bytes escaped. Modeless; it redraws at most once a
// second, however busy the line is.
class LineWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds RedrawEvery{1000};
    using LineStateNow = std::function<LineState()>;
    // Whether a module is in fault now: it failed and has given no valid
    // reply since.
    using FaultNow = std::function<bool(Module)>;

    LineWindow(LineStatistics &statistics, LineStateNow lineState, FaultNow fault,
               QWidget *parent = nullptr);
    // The same asked by the module's notice source; kept until the assembly
    // asks by Module.
    LineWindow(LineStatistics &statistics, LineStateNow lineState,
               std::function<bool(NoticeSource)> fault, QWidget *parent = nullptr);

    // Shows the statistics as they stand now (also what the timer does).
    void redraw();

private:
    void changed();
    void showModules();
    void showOutages();
    void showTraffic();

    LineStatistics &m_stats;
    LineStateNow m_lineState;
    FaultNow m_fault;
    QLabel *m_state;
    QTableWidget *m_modules;
    QTableWidget *m_outages;
    QTableWidget *m_traffic;
    QPushButton *m_reset;
    QTimer m_redraw;
};

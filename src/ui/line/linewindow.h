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
class LineTableModel;
class QLabel;
class QPushButton;
class QTableView;

// What the line did, for an operator hunting a bad module without another
// tool: per module the replies by how they ended, the late bytes and the
// last good reply; the line's losses and returns; and the last exchanges as
// they went, the reply bytes escaped. Modeless. The tables are models over
// the statistics, told at most twice a second that they changed, however
// busy the line is; a view asks only for the cells it shows, and the
// columns keep widths taken once from the font, so a refresh costs the UI
// thread what the visible rows cost to paint and nothing more.
class LineWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds RedrawEvery{500};
    using LineStateNow = std::function<LineState()>;
    // Whether a module is in fault now: it failed and has given no valid
    // reply since.
    using FaultNow = std::function<bool(Module)>;

    LineWindow(LineStatistics &statistics, LineStateNow lineState, FaultNow fault,
               QWidget *parent = nullptr);
    ~LineWindow() override;

    // Shows the statistics as they stand now (also what the timer does).
    void redraw();
    // Whether a refresh is waiting for its turn.
    bool redrawPending() const { return m_redraw.isActive(); }

private:
    void changed();

    LineStatistics &m_stats;
    LineStateNow m_lineState;
    QLabel *m_state;
    LineTableModel *m_moduleModel;
    LineTableModel *m_outageModel;
    LineTableModel *m_trafficModel;
    QTableView *m_modules;
    QTableView *m_outages;
    QTableView *m_traffic;
    QPushButton *m_reset;
    QTimer m_redraw;
};

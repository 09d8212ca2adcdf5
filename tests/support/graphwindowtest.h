// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/main/graph.h"
#include "windowfixture.h"

#include <QObject>
#include <QTest>
#include <memory>

inline constexpr Graph::Trace AllTraces[] = {Graph::Trace::Ph, Graph::Trace::Temp,
                                             Graph::Trace::Volts};

// What every test of the main window's trend graph starts from: the program
// started and its window shown, so the graph is laid out as the operator
// sees it.
class GraphWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_f = std::make_unique<WindowFixture>(QString());
        QVERIFY(QTest::qWaitForWindowExposed(&m_f->win));
    }
    void cleanup() { m_f.reset(); }

protected:
    Graph *graph() const { return m_f->ctl<Graph>("CWGraph1"); }
    // The widget under the operator's mouse inside the graph.
    QWidget *plotArea() const { return graph()->findChild<QWidget *>(QStringLiteral("plotArea")); }

    std::unique_ptr<WindowFixture> m_f;
};

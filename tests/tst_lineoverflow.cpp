// SPDX-License-Identifier: GPL-3.0-or-later
// A babbling line fills the whole receive buffer in one drain: that is an
// overflow of the module asked, and none of its bytes are counted as a reply
// that came late (there is no telling which reply, if any, they were).
#include "core/apptexts.h"
#include "link/readmodule.h"
#include "measure/linestatistics.h"

#include <QTest>

class TestLineOverflow : public QObject
{
    Q_OBJECT
private slots:
    void babbleIsNoLateReply_data();
    void babbleIsNoLateReply();
};

void TestLineOverflow::babbleIsNoLateReply_data()
{
    QTest::addColumn<QByteArray>("drained");
    QTest::addColumn<QString>("reply"); // as the link made it of them

    QByteArray frames;
    while (frames.size() + 11 <= LineConstants::ReceiveBufferSize)
        frames += "*+00021.50\r";
    const QByteArray cut =
        frames + QByteArray(LineConstants::ReceiveBufferSize - frames.size(), '*');
    QTest::newRow("frames, the last cut off") << cut << "TIMEOUT";
    QByteArray whole = QByteArray(LineConstants::ReceiveBufferSize - frames.size(), '#') + frames;
    QTest::newRow("frames, the last whole") << whole << "*+00021.50";
    QTest::newRow("noise and a frame at the end")
        << QByteArray(LineConstants::ReceiveBufferSize - 11, '\xff') + "*+00021.50\r"
        << "*+00021.50";
}

void TestLineOverflow::babbleIsNoLateReply()
{
    QFETCH(QByteArray, drained);
    QFETCH(QString, reply);
    QCOMPARE(drained.size(), LineConstants::ReceiveBufferSize);

    const QDateTime now(QDate(2027, 1, 5), QTime(7, 0), Qt::UTC);
    LineStatistics stats([now] { return now; });
    stats.record(
        {QStringLiteral("$2RD\r"), drained, reply, false, QLatin1Char('2'), ParseReply(reply)});
    const ModuleStatistics &m = stats.module(Module::Therm2);
    QCOMPARE(m.bad[std::size_t(ExchangeOutcome::Overflow)], 1u);
    QCOMPARE(m.badTotal(), 1u);
    QCOMPARE(m.valid, 0u);
    QCOMPARE(m.lateBytes, 0u);
    QCOMPARE(stats.traffic().back().outcome, ExchangeOutcome::Overflow);

    // The next exchange, with stray bytes ahead of its frame, counts them.
    stats.record({QStringLiteral("$2RD\r"), QByteArray("#x~*+00021.50\r"),
                  QStringLiteral("*+00021.50"), false, QLatin1Char('2'),
                  ParseReply(QStringLiteral("*+00021.50"))});
    QCOMPARE(m.valid, 1u);
    QCOMPARE(m.lateBytes, 3u);
}

QTEST_GUILESS_MAIN(TestLineOverflow)
#include "tst_lineoverflow.moc"

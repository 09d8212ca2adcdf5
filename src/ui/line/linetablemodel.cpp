// SPDX-License-Identifier: GPL-3.0-or-later
#include "linetablemodel.h"

#include "measure/linestatistics.h"

#include <QLocale>

namespace {

// The bad replies, each cause a column of its own, in the order an operator
// reads them: from "the module said no" to "the line babbles".
constexpr ExchangeOutcome BadCauses[] = {
    ExchangeOutcome::Question, ExchangeOutcome::EmptyField,    ExchangeOutcome::NoNumber,
    ExchangeOutcome::Unframed, ExchangeOutcome::TrailingBytes, ExchangeOutcome::Overflow,
};
// The titles, the cells and the column numbers below all work from BadCauses, so a cause added
// there gets its column and moves the later ones along. Only the four fixed columns in front are
// counted by hand.
constexpr int BadCauseCount = int(std::size(BadCauses));

// Modules: name, now, valid, no reply, the bad causes, late bytes, last good.
constexpr int FirstCount = 2;
// Four fixed columns come first, 0 to 3. With six causes in columns 4 to 9, the late bytes land in
// column 10 and the last good reply in 11.
constexpr int LateBytesColumn = 4 + BadCauseCount;
constexpr int LastGoodColumn = LateBytesColumn + 1;

const QString DayAndTimeForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString TrafficTimeForm = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

QString dayAndTime(const QDateTime &at)
{
    // An invalid time becomes an empty cell.
    return at.isValid() ? at.toLocalTime().toString(DayAndTimeForm) : QString();
}

QString count(quint64 n)
{
    // The default locale may put in group separators, so 9999999 can read as 9,999,999. sample()
    // goes through here too, which keeps the separators in the measured width.
    return QLocale().toString(n);
}

} // namespace

LineTableModel::LineTableModel(Table table, const LineStatistics &statistics, FaultNow fault,
                               QObject *parent)
    : QAbstractTableModel(parent), m_table(table), m_stats(statistics), m_fault(std::move(fault))
{
    // The titles also fix the number of columns, since columnCount() returns their count. Their
    // order has to match the column numbers used in cell() and sample().
    switch (m_table) {
    case Table::Modules:
        m_titles << QStringLiteral("Module") << QStringLiteral("Now") << QStringLiteral("Valid")
                 << QStringLiteral("No reply");
        for (ExchangeOutcome o : BadCauses)
            m_titles << LineStatistics::outcomeName(o);
        m_titles << QStringLiteral("Late bytes") << QStringLiteral("Last good reply");
        break;
    case Table::Outages:
        m_titles << QStringLiteral("Line lost") << QStringLiteral("Back");
        break;
    case Table::Traffic:
        m_titles << QStringLiteral("Time") << QStringLiteral("Module") << QStringLiteral("Command")
                 << QStringLiteral("Reply bytes") << QStringLiteral("Outcome");
        break;
    }
    // No view can be attached yet, so the first row count is taken without announcing an
    // insertion.
    m_rows = rowsNow();
}

// The count as the statistics stand, as opposed to m_rows, which is the count last announced to
// the views. Only refresh() brings the two together again.
int LineTableModel::rowsNow() const
{
    switch (m_table) {
    case Table::Modules:
        return int(m_stats.modules().size());
    case Table::Outages:
        return int(m_stats.outages().size());
    case Table::Traffic:
        return int(m_stats.traffic().size());
    }
    return 0;
}

int LineTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and the cells of a table have no children; Qt expects 0 for them.
    return parent.isValid() ? 0 : m_rows;
}

int LineTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_titles.size());
}

bool LineTableModel::isCount(int column) const
{
    // Columns 2 to 10: valid, no reply, the six causes and the late bytes.
    return m_table == Table::Modules && column >= FirstCount && column <= LateBytesColumn;
}

QVariant LineTableModel::data(const QModelIndex &index, int role) const
{
    // The rows the views know may lag the statistics until the next refresh.
    if (!index.isValid() || index.row() >= m_rows || index.row() >= rowsNow())
        return {};
    if (role == Qt::DisplayRole)
        return cell(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && isCount(index.column()))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant LineTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_titles.size())
        return m_titles.at(section);
    return {};
}

QString LineTableModel::cell(int row, int column) const
{
    switch (m_table) {
    case Table::Modules: {
        const ModuleStatistics &m = m_stats.modules()[std::size_t(row)];
        if (column == 0)
            return LineStatistics::moduleName(m.module);
        if (column == 1)
            return m_fault(m.module) ? QStringLiteral("in fault") : QString();
        if (column == 2)
            return count(m.valid);
        if (column == 3)
            return count(m.noReply);
        // Two lookups: the column picks the cause, and the cause's enum value picks the counter.
        // Column 5, for example, is BadCauses[1], EmptyField, whose own value then indexes m.bad.
        if (column < LateBytesColumn)
            return count(m.bad[std::size_t(BadCauses[column - 4])]);
        if (column == LateBytesColumn)
            return count(m.lateBytes);
        return dayAndTime(m.lastGood);
    }
    case Table::Outages: {
        const QList<LineOutage> &outages = m_stats.outages();
        // The newest loss is at the end of the list, so rows count backwards: of three outages,
        // row 0 reads entry 2 and row 2 reads entry 0. The check in data() against rowsNow() keeps
        // the index from going below zero.
        const LineOutage &o = outages.at(outages.size() - 1 - row);
        if (column == 0)
            return dayAndTime(o.lost);
        return o.back.isValid() ? dayAndTime(o.back) : QStringLiteral("still away");
    }
    case Table::Traffic: {
        const std::deque<TrafficEntry> &traffic = m_stats.traffic();
        const TrafficEntry &e = traffic[traffic.size() - 1 - std::size_t(row)];
        switch (column) {
        case 0:
            return e.at.toLocalTime().toString(TrafficTimeForm);
        case 1:
            return LineStatistics::moduleName(e.module);
        case 2:
            return LineStatistics::escaped(e.command.toLatin1());
        case 3:
            return LineStatistics::escaped(e.drained);
        default:
            return LineStatistics::outcomeName(e.outcome);
        }
    }
    }
    return {};
}

// Rows are added or removed at the end even where the newest entry is shown first. When two
// outages become three, the view is told of a new row 2, yet the new loss appears in row 0 and the
// others move down. The dataChanged over the whole table is what makes that come out right, and it
// is also the only signal when entries change but their number does not.
void LineTableModel::refresh()
{
    const int rows = rowsNow();
    if (rows > m_rows) {
        // The last row is inclusive: going from 5 to 8 rows announces 5 to 7. m_rows must change
        // between the begin and end calls, because the views read rowCount() once the insertion
        // ends.
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    // An empty table has no last cell to name. Only the display role is listed, as the alignment
    // depends on the column alone.
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1), {Qt::DisplayRole});
}

// These texts are only measured, never shown, so the dates need the right length and not a real
// day. A cell that turns out longer than its sample does not widen the column.
QString LineTableModel::sample(int column) const
{
    QString sample;
    switch (m_table) {
    case Table::Modules:
        if (column == 0)
            sample = LineStatistics::moduleName(Module::Calibration);
        else if (column == 1)
            sample = QStringLiteral("in fault");
        else if (column == LastGoodColumn)
            sample = QStringLiteral("2000-00-00 00:00:00");
        else
            sample = count(9999999);
        break;
    case Table::Outages:
        sample = QStringLiteral("2000-00-00 00:00:00");
        break;
    case Table::Traffic:
        if (column == 0)
            sample = QStringLiteral("2000-00-00 00:00:00.000");
        else if (column == 1)
            sample = LineStatistics::moduleName(Module::Therm3);
        else if (column == 2)
            sample = QStringLiteral("$1RD\\r\\n");
        else if (column == 3)
            sample = QStringLiteral("*+00000.00\\r\\x00\\x00");
        else
            sample = LineStatistics::outcomeName(ExchangeOutcome::TrailingBytes);
        break;
    }
    return sample;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleettablemodel.h"

#include "fleet/fleetservice.h"
#include "measure/textforms.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QLocale>

namespace {
// Shows the service's station snapshots as a table, one row per station, and sorts them by
// urgency. The model stores only station names and row numbers; data() asks for the snapshot on
// each call, so a signal need only say which rows to read again. stationsChanged() reports changed
// rows and appends new ones. The aged signal renews all rows, because ages and silence move on
// without any message. FleetSortModel orders the rows through SeverityRole and StationRole. These
// strings are the priorities by which alarms are counted, most urgent first.
const QString High = QStringLiteral("high");
const QString Medium = QStringLiteral("medium");
const QString Low = QStringLiteral("low");

QString localTime(const QDateTime &at)
{
    if (!at.isValid())
        return {};
    const QDateTime local = at.toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(local.time(), QStringLiteral("HH:mm:ss"));
}

// Whole units, rounded down, with a change of unit only from two of the next: 119 s stays "119 s",
// 120 s becomes "2 min", 7199 s is "119 min" and 7200 s is "2 h".
QString age(qint64 ms)
{
    const qint64 s = ms / 1000;
    if (s < 120)
        return QStringLiteral("%1 s").arg(s);
    if (s < 7200)
        return QStringLiteral("%1 min").arg(s / 60);
    return QStringLiteral("%1 h").arg(s / 3600);
}
} // namespace

FleetTableModel::FleetTableModel(FleetService &service, QObject *parent)
    : QAbstractTableModel(parent), m_service(service)
{
    // m_rows and m_rowOf mirror each other: the row stored for a station is its index in m_rows.
    // Rows are only ever appended, so a stored number stays right.
    for (const QString &s : service.stations()) {
        m_rowOf.insert(s, int(m_rows.size()));
        m_rows.append(s);
    }
    connect(&service, &FleetService::stationsChanged, this, &FleetTableModel::stationsChanged);
    connect(&service, &FleetService::aged, this, [this] {
        if (!m_rows.isEmpty())
            emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
    });
}

void FleetTableModel::stationsChanged(const QStringList &stations)
{
    QStringList fresh;
    // Start values that any known row replaces; last stays -1 when all the stations are new. With
    // four rows, changes in rows 1 and 3 give the range 1 to 3, and row 2 is merely read again.
    int first = int(m_rows.size());
    int last = -1;
    for (const QString &s : stations) {
        const auto it = m_rowOf.constFind(s);
        if (it == m_rowOf.cend()) {
            fresh.append(s);
            continue;
        }
        first = std::min(first, *it);
        last = std::max(last, *it);
    }
    // One signal for the changed rows: the sorting model sorts once.
    if (last >= 0)
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
    if (!fresh.isEmpty()) {
        // The range is inclusive and must be announced before m_rows grows: four rows and two new
        // stations give 4 to 5.
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + fresh.size()) - 1);
        for (const QString &s : fresh) {
            // The size before the append is the row the station is about to get.
            m_rowOf.insert(s, int(m_rows.size()));
            m_rows.append(s);
        }
        endInsertRows();
    }
}

int FleetTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FleetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FleetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Indexed by column number, so the order must follow the column constants that text() switches
    // on.
    static const char *const Names[ColumnCount] = {
        "Station",        "Status",  "Mode",     "Line",         "pH",
        "pH temp",        "Therm 1", "Therm 2",  "Therm 3",      "Flow",
        "In alarm H/M/L", "Unack.",  "Cal. due", "Last message", "Damaged"};
    return QString::fromLatin1(Names[section]);
}

// Maps a reading's column to its place in the snapshot's readings. An empty result marks a column
// that shows something else, which is how text() and data() tell the two kinds apart.
std::optional<Quantity> FleetTableModel::quantityOf(int column) const
{
    switch (column) {
    case PhColumn:
        return Quantity::Ph;
    case PhTempColumn:
        return Quantity::PhTemp;
    case Therm1Column:
        return Quantity::Therm1;
    case Therm2Column:
        return Quantity::Therm2;
    case Therm3Column:
        return Quantity::Therm3;
    case FlowColumn:
        return Quantity::FlowLpm;
    default:
        return std::nullopt;
    }
}

// Lower is more urgent: 0 offline, 1 silent, 2 to 4 unacknowledged alarms from high to low, 5 to 7
// alarms present at those priorities, 8 a line that is not open, 9 damaged messages, 10 nothing to
// report. The first match decides, so a station with an unacknowledged low alarm (4) comes before
// one with an acknowledged high alarm (5).
int FleetTableModel::severity(const StationSnapshot &s) const
{
    if (s.presence == StationSnapshot::Presence::Offline)
        return 0;
    if (m_service.silent(s))
        return 1;
    int rank = 2;
    for (const QString &p : {High, Medium, Low}) {
        if (s.unacknowledged(p) > 0)
            return rank;
        // Counts on past each priority without a match, so the first loop leaves rank at 5 and the
        // second at 8. Another priority in these lists would shift all later ranks.
        ++rank;
    }
    for (const QString &p : {High, Medium, Low}) {
        if (s.inAlarm(p) > 0)
            return rank;
        ++rank;
    }
    // An empty state means none is known and does not count as a line that is not open.
    if (!s.lineState.isEmpty() && s.lineState != QLatin1String("open"))
        return rank;
    ++rank;
    if (s.damaged > 0)
        return rank;
    return rank + 1;
}

QString FleetTableModel::text(const StationSnapshot &s, int column) const
{
    const qint64 now = m_service.nowMs();
    if (const auto q = quantityOf(column)) {
        const FleetReading &r = s.readings[static_cast<std::size_t>(*q)];
        // Without a value the cell stays empty, with no age either.
        if (!r.value)
            return {};
        // Two decimals at most: the row is for a glance, the station's own
        // window for the figures.
        const QString value = numberToFixedText(*r.value, 2);
        return QStringLiteral("%1 (%2)").arg(value, age(now - r.heardMs));
    }
    switch (column) {
    case StationColumn:
        return s.station;
    case PresenceColumn: {
        if (s.presence == StationSnapshot::Presence::Offline)
            return QStringLiteral("offline since ") + localTime(s.presenceSince);
        // Tested before Online, because a station that last announced itself online can have gone
        // quiet since.
        if (m_service.silent(s))
            return QStringLiteral("silent for ") + age(now - s.lastMessageMs);
        if (s.presence == StationSnapshot::Presence::Online)
            return QStringLiteral("online since ") + localTime(s.presenceSince);
        return QStringLiteral("unknown");
    }
    case ModeColumn:
        return s.mode;
    case LineColumn:
        return s.lineState;
    case AlarmsColumn:
        return QStringLiteral("%1/%2/%3")
            .arg(s.inAlarm(High))
            .arg(s.inAlarm(Medium))
            .arg(s.inAlarm(Low));
    case UnacknowledgedColumn:
        return QString::number(s.unacknowledged());
    case CalibrationColumn:
        return s.calibrationDue ? localTime(*s.calibrationDue) : QString();
    case LastMessageColumn:
        // Zero stands for no message yet; an age worked out from it would be meaningless.
        return s.lastMessageMs ? QStringLiteral("%1 ago").arg(age(now - s.lastMessageMs))
                               : QString();
    case DamagedColumn:
        return s.damaged ? QStringLiteral("%1: %2").arg(s.damaged).arg(s.lastDamage) : QString();
    default:
        return {};
    }
}

QVariant FleetTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QString &station = m_rows[index.row()];
    const StationSnapshot *s = m_service.snapshot(station);
    // A station without a snapshot gives an empty answer for every role.
    if (!s)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(*s, index.column());
    case StationRole:
        return station;
    case SeverityRole:
        return severity(*s);
    case Qt::ToolTipRole:
        if (index.column() == DamagedColumn && s->damaged)
            return s->lastDamage;
        return {};
    case Qt::ForegroundRole: {
        // Greyed as the main window greys a read-out that is not fresh.
        const bool offline =
            s->presence == StationSnapshot::Presence::Offline || m_service.silent(*s);
        // An offline or silent station greys all its readings at once; otherwise each reading
        // greys by itself when it goes stale.
        if (const auto q = quantityOf(index.column()))
            if (offline || m_service.readingStale(s->readings[static_cast<std::size_t>(*q)]))
                return QBrush(QColor(120, 120, 120));
        if (index.column() == PresenceColumn && offline)
            return QBrush(QColor(200, 0, 0));
        return {};
    }
    case Qt::FontRole:
        if (index.column() == UnacknowledgedColumn && s->unacknowledged() > 0) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    default:
        return {};
    }
}

// In ascending order the most urgent station comes first, and equal ranks go by name, so rows do
// not trade places at random. Neither role looks at the column, so the order is the same whichever
// column is sorted.
bool FleetSortModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const int a = left.data(FleetTableModel::SeverityRole).toInt();
    const int b = right.data(FleetTableModel::SeverityRole).toInt();
    if (a != b)
        return a < b;
    return left.data(FleetTableModel::StationRole)
               .toString()
               .localeAwareCompare(right.data(FleetTableModel::StationRole).toString()) < 0;
}

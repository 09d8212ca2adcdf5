// SPDX-License-Identifier: GPL-3.0-or-later
#include "historywindow.h"

#include "calibration/electrodelife.h"
#include "certificate.h"
#include "core/apptexts.h"
#include "core/operatordialogs.h"
#include "historyplot.h"
#include "measure/datevalue.h"
#include "measure/textforms.h"
#include "settings/settings.h"

#include <QBrush>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Shows the calibration history as a table, a plot and a projected life, for one electrode or all,
// and prints a certificate of the selected calibration. The window keeps all loaded records;
// reload reads them again and refills the electrode box, and showElectrode passes them through the
// model, which filters them and works out the changes. The plot takes its points from the model's
// rows, while the projection is made from the full list. Limits for the changes are held in the
// model for marking cells and in the settings for the next opening.
const QString AllElectrodes = QStringLiteral("All electrodes");

} // namespace

HistoryModel::HistoryModel(QObject *parent) : QAbstractTableModel(parent) {}

// Takes the records of every electrode, oldest first, even when one is to be shown. Each change is
// measured against the record of the same electrode that came before it in the list.
void HistoryModel::setRecords(const QList<CalibrationRecord> &records, const QString &electrode,
                              bool all)
{
    beginResetModel();
    m_rows.clear();
    // The change is from the electrode's previous calibration, whichever
    // electrodes are shown.
    QHash<QString, const CalibrationRecord *> previous;
    // By reference, because the hash keeps pointers to the list's own elements; a loop variable
    // held by value would leave them dangling.
    for (const CalibrationRecord &r : records) {
        // The first calibration of an electrode keeps both changes empty, which is not the same as
        // a change of zero.
        Row row{r, std::nullopt, std::nullopt};
        if (const CalibrationRecord *p = previous.value(r.electrode)) {
            row.deltaSlope = r.slopePercent - p->slopePercent;
            row.deltaOffset = r.electrodeOffsetMv - p->electrodeOffsetMv;
        }
        // Only after the lookup, or a record would be compared with itself.
        previous.insert(r.electrode, &r);
        if (all || r.electrode == electrode)
            m_rows.append(std::move(row));
    }
    endResetModel();
}

void HistoryModel::setDeltaLimits(double slopePercent, double offsetMv)
{
    m_deltaSlope = slopePercent;
    m_deltaOffset = offsetMv;
    // With no rows the last index would be row -1. The range covers just the two change columns,
    // the only cells that depend on the limits.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, DeltaSlope), index(rowCount() - 1, DeltaOffset));
}

// A change equal to the limit is still within it. With a limit of 2.0, a change of 2.04 shows as
// 2.0 and passes, while -2.06 shows as -2.1 and is marked. Columns other than the two changes, and
// empty changes, are never marked.
bool HistoryModel::beyondLimits(const Row &row, Column column) const
{
    // Judged as shown, to a tenth.
    if (column == DeltaSlope && row.deltaSlope)
        return std::abs(std::round(*row.deltaSlope * 10) / 10) > m_deltaSlope;
    if (column == DeltaOffset && row.deltaOffset)
        return std::abs(std::round(*row.deltaOffset * 10) / 10) > m_deltaOffset;
    return false;
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    // A table has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int HistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    const CalibrationRecord &r = row.record;
    const auto column = static_cast<Column>(index.column());
    if (role == Qt::BackgroundRole)
        return beyondLimits(row, column) ? QVariant(QBrush(QColor(0xff, 0xd8, 0xa8))) : QVariant();
    // Within the limits this falls through to the role check below and gives no tip.
    if (role == Qt::ToolTipRole && beyondLimits(row, column))
        return column == DeltaSlope
                   ? QStringLiteral("Slope changed by more than %1 % since the last calibration")
                         .arg(numberToText(m_deltaSlope))
                   : QStringLiteral("Offset changed by more than %1 mV since the last calibration")
                         .arg(numberToText(m_deltaOffset));
    // Relies on the numeric columns standing together, from Slope to AsFound.
    if (role == Qt::TextAlignmentRole)
        return column >= Slope && column <= AsFound ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                    : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const auto delta = [&](const std::optional<double> &d) {
        if (!d)
            return QString();
        const QString t = numberToSignedDecimals(*d, 1);
        // The mark puts the warning in the text as well as in the background colour.
        return beyondLimits(row, column) ? QStringLiteral("! ") + t : t;
    };
    switch (column) {
    case Time: {
        const QDateTime local = r.time.toLocalTime();
        return dateToText(DateValue{local.date(), local.time()});
    }
    case Operator:
        return r.user;
    case Electrode:
        return r.electrode;
    case Method:
        // A record not made from buffers has no point count worth showing.
        return r.fromBuffers ? QStringLiteral("%1 buffers").arg(r.points.size())
                             : QStringLiteral("typed");
    case Slope:
        return numberToDecimals(r.slopePercent, 1);
    case Offset:
        return numberToSignedDecimals(r.electrodeOffsetMv, 1);
    case DeltaSlope:
        return delta(row.deltaSlope);
    case DeltaOffset:
        return delta(row.deltaOffset);
    case AsFound:
        return r.asFound ? numberToSignedDecimals(r.asFound->errorPh, 3) : QString();
    case Check:
        return verdictText(r.verdict);
    case Note:
        return r.note;
    // The count of the columns, not a column itself; it gives an empty value.
    case Columns:
        break;
    }
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // In the order of the Column values, which index it. The titles hold a Greek letter, hence
    // UTF-8 below.
    static const char *const titles[Columns] = {
        "Time",      "Operator",    "Electrode",   "Method", "Slope %", "Offset mV (electr.)",
        "Δ slope %", "Δ offset mV", "As found pH", "Check",  "Note"};
    return section >= 0 && section < Columns ? QString::fromUtf8(titles[section]) : QVariant();
}

// Builds the controls, loads the records, shows the electrode asked for and only then connects the
// signals, so that filling the controls neither saves settings nor redraws the window repeatedly.
// The history and the dialogs are kept by reference and must outlive the window. The usage source
// may be empty.
HistoryWindow::HistoryWindow(CalibrationHistory &history, OperatorDialogs &dialogs,
                             const QString &electrode, QWidget *parent, UsageSource usage)
    : QWidget(parent, Qt::Window), m_history(history), m_dialogs(dialogs),
      m_usage(std::move(usage)), m_model(new HistoryModel(this))
{
    setObjectName(QStringLiteral("frmCalHistory"));
    setWindowTitle(QStringLiteral("Calibration History"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Electrode:"), this));
    cboElectrode = new QComboBox(this);
    cboElectrode->setObjectName(QStringLiteral("cboElectrode"));
    cboElectrode->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    top->addWidget(cboElectrode);
    top->addSpacing(fontMetrics().averageCharWidth() * 3);
    top->addWidget(new QLabel(QStringLiteral("Warn beyond a change of"), this));
    const Settings settings;
    spnDeltaSlope = new QDoubleSpinBox(this);
    spnDeltaSlope->setObjectName(QStringLiteral("spnDeltaSlope"));
    spnDeltaSlope->setRange(0, 100);
    spnDeltaSlope->setDecimals(1);
    spnDeltaSlope->setSuffix(QStringLiteral(" %"));
    spnDeltaOffset = new QDoubleSpinBox(this);
    spnDeltaOffset->setObjectName(QStringLiteral("spnDeltaOffset"));
    spnDeltaOffset->setRange(0, 1000);
    spnDeltaOffset->setDecimals(1);
    spnDeltaOffset->setSuffix(QStringLiteral(" mV"));
    const ElectrodeLimits limits = ElectrodeLimits::load(settings);
    // After the range and the decimals, since the box fits a value to those in force: one above
    // its maximum is cut to it, and the rest are rounded to a tenth.
    spnDeltaSlope->setValue(limits.deltaSlopePercent);
    spnDeltaOffset->setValue(limits.deltaOffsetMv);
    top->addWidget(spnDeltaSlope);
    top->addWidget(new QLabel(QStringLiteral("slope or"), this));
    top->addWidget(spnDeltaOffset);
    top->addWidget(new QLabel(QStringLiteral("offset"), this));
    top->addStretch(1);

    lblChain = new QLabel(this);
    lblChain->setObjectName(QStringLiteral("lblChain"));
    lblChain->setWordWrap(true);
    lblChain->setTextInteractionFlags(Qt::TextSelectableByMouse);

    pltHistory = new HistoryPlot(this);
    lblLife = new QLabel(this);
    lblLife->setObjectName(QStringLiteral("lblLife"));
    lblLife->setWordWrap(true);
    lblLife->setTextInteractionFlags(Qt::TextSelectableByMouse);

    tblHistory = new QTableView(this);
    tblHistory->setObjectName(QStringLiteral("tblHistory"));
    tblHistory->setModel(m_model);
    tblHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    tblHistory->verticalHeader()->setVisible(false);
    // One fixed height for all rows spares the view from measuring their contents.
    tblHistory->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tblHistory->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    tblHistory->horizontalHeader()->setStretchLastSection(true);
    // Widths from the font rather than from every row: thousands of rows
    // would be measured one by one.
    const QFontMetrics fm(font());
    // The header's font (bold in some styles) sets the widths the titles need.
    const QFontMetrics header(tblHistory->horizontalHeader()->font());
    const int pad = fm.averageCharWidth() * 3;
    // One sample for each column before Note, in column order; the loop below indexes it by
    // column. Note needs none, as the last section stretches.
    const QString widest[] = {dateToText(DateValue{QDate(2026, 12, 28), QTime(23, 59, 59)}),
                              QStringLiteral("operator12"),
                              QStringLiteral("SN-0000000"),
                              QStringLiteral("3 buffers"),
                              QStringLiteral("100.0 %"),
                              QStringLiteral("Offset mV (electr.)"),
                              QStringLiteral("Δ slope %"),
                              QStringLiteral("Δ offset mV"),
                              QStringLiteral("As found pH"),
                              QStringLiteral("Check")};
    int tableWidth = 0;
    for (int c = 0; c < HistoryModel::Note; ++c) {
        const QString title = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QFont bold = tblHistory->horizontalHeader()->font();
        bold.setBold(true);
        // The title is measured in bold too, so that a style that draws it bold does not cut it.
        // The padding is three average characters.
        const int width =
            std::max({fm.horizontalAdvance(widest[c]), header.horizontalAdvance(title),
                      QFontMetrics(bold).horizontalAdvance(title)}) +
            pad;
        tblHistory->setColumnWidth(c, width);
        tableWidth += width;
    }
    // Room for every column and a note of some length.
    tableWidth += fm.averageCharWidth() * 30;

    auto *bottom = new QHBoxLayout;
    lblHistoryStatus = new QLabel(this);
    lblHistoryStatus->setObjectName(QStringLiteral("lblHistoryStatus"));
    bottom->addWidget(lblHistoryStatus, 1);
    bottom->addWidget(new QLabel(QStringLiteral("Paper:"), this));
    cboPaper = new QComboBox(this);
    cboPaper->setObjectName(QStringLiteral("cboPaper"));
    // The page size travels as a plain int in the item's data, and printCertificate casts it back.
    cboPaper->addItem(QStringLiteral("A4"), QVariant::fromValue(int(QPageSize::A4)));
    cboPaper->addItem(QStringLiteral("Letter"), QVariant::fromValue(int(QPageSize::Letter)));
    cboPaper->setCurrentIndex(defaultPaper(QLocale()) == QPageSize::Letter ? 1 : 0);
    bottom->addWidget(cboPaper);
    cmdCertificate = new QPushButton(QStringLiteral("Print certificate..."), this);
    cmdCertificate->setObjectName(QStringLiteral("cmdCertificate"));
    bottom->addWidget(cmdCertificate);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lblChain);
    layout->addWidget(pltHistory, 2);
    layout->addWidget(lblLife);
    layout->addWidget(tblHistory, 3);
    layout->addLayout(bottom);

    // The box is still empty here, so this fills it without showing anything; showElectrode runs
    // once, after the choice below.
    reload();
    const int shown = cboElectrode->findText(electrode);
    // An electrode without any record is not in the box, and the window then opens on all of them.
    cboElectrode->setCurrentIndex(shown >= 0 ? shown : 0);
    showElectrode();

    connect(cboElectrode, &QComboBox::currentIndexChanged, this, &HistoryWindow::showElectrode);
    connect(spnDeltaSlope, &QDoubleSpinBox::valueChanged, this, &HistoryWindow::deltaLimitsEdited);
    connect(spnDeltaOffset, &QDoubleSpinBox::valueChanged, this, &HistoryWindow::deltaLimitsEdited);
    connect(cmdCertificate, &QPushButton::clicked, this, &HistoryWindow::printCertificate);
    // Connected after the model is set, because setting a model gives the view a new selection
    // model.
    connect(tblHistory->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { cmdCertificate->setEnabled(tblHistory->selectionModel()->hasSelection()); });
    resize(sizeHint().expandedTo(QSize(tableWidth, fm.height() * 40)));
}

// Reads the history again and keeps the operator's choice where it still exists. The calibration
// window calls it after a new record while this window is open.
void HistoryWindow::reload()
{
    const CalibrationHistory::Contents contents = m_history.load();
    m_records = contents.records;
    const ChainCheck &check = contents.check;
    const bool intact = check.state == ChainCheck::State::Intact;
    lblChain->setText(chainReport(check, m_history.fileName()));
    // The empty sheet takes the red away again once a later load finds the chain intact.
    lblChain->setStyleSheet(intact ? QString() : QStringLiteral("color: #b00020"));

    // Taken before the box is cleared, which would lose it.
    const QString current = cboElectrode->currentText();
    QStringList electrodes;
    QSet<QString> seen;
    for (const CalibrationRecord &r : m_records) {
        // Electrodes are listed in the order of their first calibration; the set only makes the
        // test for repeats quick.
        if (!seen.contains(r.electrode)) {
            seen.insert(r.electrode);
            electrodes.append(r.electrode);
        }
    }
    // Clearing and refilling would otherwise run showElectrode on half-filled contents.
    const QSignalBlocker quiet(cboElectrode);
    cboElectrode->clear();
    cboElectrode->addItem(AllElectrodes);
    cboElectrode->addItems(electrodes);
    const int keep = cboElectrode->findText(current);
    // If the choice is gone, the box stays on its first item, all electrodes.
    if (keep >= 0)
        cboElectrode->setCurrentIndex(keep);
    if (!current.isEmpty())
        showElectrode();
}

// Brings the table, plot, life text, status and button in line with the box. Everything comes from
// the records already loaded; the file is not read again.
void HistoryWindow::showElectrode()
{
    // The first item stands for all, and so does -1, no item at all. The test is by index, so an
    // electrode is not recognised by its text.
    const bool all = cboElectrode->currentIndex() <= 0;
    const QString electrode = all ? QString() : cboElectrode->currentText();
    // Before the records, so that the new rows are judged by the current limits from the start.
    m_model->setDeltaLimits(spnDeltaSlope->value(), spnDeltaOffset->value());
    m_model->setRecords(m_records, electrode, all);
    QList<HistoryPlot::Point> points;
    points.reserve(m_model->rowCount());
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const CalibrationRecord &r = m_model->row(i).record;
        points.append({r.time, r.slopePercent, r.electrodeOffsetMv});
    }
    const ElectrodeLimits limits = ElectrodeLimits::load(Settings());
    // Lines through several electrodes mixed together would mean nothing, so there is no
    // projection for all.
    const std::optional<ElectrodeLife> life =
        all ? std::nullopt : projectElectrodeLife(m_records, electrode, limits);
    pltHistory->setPoints(points, life, limits);
    // An absent electrode means all of them, which keeps that case apart from an electrode whose
    // name is empty.
    showLife(all ? std::optional<QString>() : electrode, life);
    lblHistoryStatus->setText((m_model->rowCount() == 1
                                   ? QStringLiteral("1 calibration")
                                   : QStringLiteral("%1 calibrations").arg(m_model->rowCount())));
    if (m_model->rowCount() > 0) {
        // The last row is the latest calibration, so the certificate button starts out on that
        // one.
        tblHistory->selectRow(m_model->rowCount() - 1);
        tblHistory->scrollToBottom();
    }
    // Set by hand because a model reset drops the selection without a selectionChanged signal; an
    // empty table would leave the button enabled.
    cmdCertificate->setEnabled(tblHistory->selectionModel()->hasSelection());
}

// Without an electrode it only asks for a choice. Otherwise it gives the projection, or says what
// one takes, and then the usage, one sentence to a line.
void HistoryWindow::showLife(const std::optional<QString> &electrode,
                             const std::optional<ElectrodeLife> &life)
{
    if (!electrode) {
        lblLife->setText(QStringLiteral("Choose an electrode for its projected life and usage."));
        return;
    }
    QStringList lines =
        life ? lifeSentences(*life)
             : QStringList{QStringLiteral("No projection: it takes %1 calibrations over a week "
                                          "at least.")
                               .arg(LifeMinimumCalibrations)};
    // Calling an empty function object would throw, hence the test; no source and no count both
    // read as not counted yet.
    const std::optional<ElectrodeUsage> usage = m_usage ? m_usage(*electrode) : std::nullopt;
    lines << (usage ? QStringLiteral("Usage: ") + usageText(*usage)
                    : QStringLiteral("Usage: not counted yet"));
    lblLife->setText(lines.join(u'\n'));
}

// Runs at every step of either spin box, and saves each time. The model repaints its marks at
// once, whether or not the save succeeds; a failure shows in the status line only.
void HistoryWindow::deltaLimitsEdited()
{
    m_model->setDeltaLimits(spnDeltaSlope->value(), spnDeltaOffset->value());
    Settings settings;
    settings.setValue(SettingKeys::DeltaSlopePercent, spnDeltaSlope->value());
    settings.setValue(SettingKeys::DeltaOffsetMv, spnDeltaOffset->value());
    if (const std::optional<QString> why = settings.save())
        lblHistoryStatus->setText(AppTexts::calibrationSaveFailed(*why));
}

void HistoryWindow::printCertificate()
{
    const QModelIndexList rows = tblHistory->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // A copy, not a reference into the model: a reload while the file name is being asked for
    // would replace the rows.
    const CalibrationRecord record = m_model->row(rows.first().row()).record;
    const QString fileName = m_dialogs.saveFileName(QStringLiteral("Print certificate"),
                                                    {QStringLiteral("PDF document (*.pdf)")});
    // No name means the operator gave up, and nothing is written or reported.
    if (fileName.isEmpty())
        return;
    const auto paper = static_cast<QPageSize::PageSizeId>(cboPaper->currentData().toInt());
    // The projection as it stood at this calibration, from it and those before.
    QList<CalibrationRecord> upTo;
    // The time test lets the chosen record itself in and keeps later ones out, so a certificate of
    // the second of five calibrations is projected from two. The usage below is not cut back in
    // this way.
    for (const CalibrationRecord &r : m_records)
        if (r.electrode == record.electrode && r.time <= record.time)
            upTo.append(r);
    const ElectrodeStanding standing{
        projectElectrodeLife(upTo, record.electrode, ElectrodeLimits::load(Settings())),
        m_usage ? m_usage(record.electrode) : std::nullopt};
    // A returned text is the reason for failure; the status line then keeps what it showed before.
    if (const std::optional<QString> why = writeCertificate(fileName, record, paper, standing)) {
        m_dialogs.message(QStringLiteral("The certificate was not written: %1").arg(*why),
                          AppTexts::AppTitle);
        return;
    }
    lblHistoryStatus->setText(QStringLiteral("Certificate written to %1").arg(fileName));
}

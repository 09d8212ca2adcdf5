// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmlogkolmira.h"

#include "core/apptexts.h"
#include "core/operatordialogs.h"
#include "loggingcommands.h"
#include "ui/common/twips.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Client area, in twips.
constexpr int ClientWidth = 4560;
constexpr int ClientHeight = 2940;

// The parent decides more than the place: radio buttons that share a parent exclude one another,
// so each option pair needs a parent that no other pair uses. Array name and index join into the
// object name, so "optAppend" with 1 becomes "optAppend_1".
QRadioButton *makeOption(QWidget *parent, const char *array, int index, const QString &text,
                         int left, int top)
{
    auto *b = new QRadioButton(text, parent);
    b->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(index));
    b->setProperty("index", index);
    placeTw(b, left, top, 1800, 288);
    return b;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text, int left)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    placeTw(b, left, 2400, 1440, 375);
    return b;
}

} // namespace

// load() has to come last, because it uses the option buttons, the list and both push buttons that
// are built here.
FrmLogKolmira::FrmLogKolmira(Logger &logger, OperatorDialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_logger(logger), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("FrmLogKolmira"));
    setWindowTitle(AppTexts::LoggerCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(twips(ClientWidth), twips(ClientHeight));

    Frame1 = new QGroupBox(QStringLiteral("Log File Parameters:"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    placeTw(Frame1, 120, 120, 4320, 1320);
    optDatafile[0] = makeOption(Frame1, "optDatafile", 0, QStringLiteral("No Save"), 240, 360);
    optDatafile[1] =
        makeOption(Frame1, "optDatafile", 1, QStringLiteral("Write to File"), 240, 780);
    auto *intervalLabel = new QLabel(QStringLiteral("Logging Interval(sec)"), Frame1);
    placeTw(intervalLabel, 2280, 360, 1920, 252);
    cmbInterval = new QComboBox(Frame1);
    cmbInterval->setObjectName(QStringLiteral("cmbInterval"));
    cmbInterval->setEditable(false);
    placeTw(cmbInterval, 2280, 720, 1200, 330);

    // Outside the frame, so the two option pairs choose independently.
    optAppend[0] = makeOption(this, "optAppend", 0, QStringLiteral("Append"), 600, 1560);
    optAppend[1] = makeOption(this, "optAppend", 1, QStringLiteral("Overwrite"), 600, 1920);

    cmdSelect = makeButton(this, "cmdSelect", QStringLiteral("Select File"), 360);
    cmdExit = makeButton(this, "cmdExit", QStringLiteral("OK"), 2760);

    // clicked comes from the operator's own action and not from setChecked(), which is why load()
    // calls the handler itself.
    for (QRadioButton *b : optDatafile)
        connect(b, &QRadioButton::clicked, this, &FrmLogKolmira::optDatafile_Click);
    connect(cmdSelect, &QPushButton::clicked, this, &FrmLogKolmira::cmdSelect_Click);
    connect(cmdExit, &QPushButton::clicked, this, &FrmLogKolmira::cmdExit_Click);

    load();
}

void FrmLogKolmira::load()
{
    optDatafile[0]->setChecked(true);
    optDatafile_Click();
    cmbInterval->addItems(Logger::intervalTexts());
    // Filling an empty list makes Qt select its first entry, so the selection is taken away after
    // the items are in. The window thus opens with no interval chosen.
    cmbInterval->setCurrentIndex(-1);
}

// Works from the button's present state, whichever of the two was clicked. Choosing "Write to
// File" turns OK off until cmdSelect_Click() has a file name, even if one was picked earlier; "No
// Save" needs no file, so OK is on at once.
void FrmLogKolmira::optDatafile_Click()
{
    const bool noSave = optDatafile[0]->isChecked();
    optAppend[0]->setEnabled(!noSave);
    optAppend[1]->setEnabled(!noSave);
    cmdSelect->setEnabled(!noSave);
    cmdExit->setEnabled(noSave);
}

void FrmLogKolmira::cmdSelect_Click()
{
    const QString name = m_dialogs.openFileName(
        {AppTexts::LogFileDialogTitle, AppTexts::LogFileFilter, m_logger.fileName(), true});
    // An empty name means no file was picked: the logger keeps its file and OK stays as it was.
    if (name.isEmpty())
        return;
    m_logger.chooseFile(name);
    cmdExit->setEnabled(true);
}

// Turns the controls into one start request. Neither append option is checked when the window
// opens, so writing to a file without touching them gives Undecided.
void FrmLogKolmira::cmdExit_Click()
{
    Logger::FileChoice choice = Logger::FileChoice::NoSave;
    if (optDatafile[1]->isChecked()) {
        if (optAppend[0]->isChecked())
            choice = Logger::FileChoice::Append;
        else if (optAppend[1]->isChecked())
            choice = Logger::FileChoice::Overwrite;
        else
            choice = Logger::FileChoice::Undecided;
    }
    // The list reports -1 when nothing is selected, which is passed on as nullopt; the first entry
    // is passed on as 0. If start() returns false the window stays up with the operator's choices
    // intact.
    const int position = cmbInterval->currentIndex();
    if (LoggingCommands(m_logger, m_dialogs)
            .start(choice, position >= 0 ? std::optional<int>(position) : std::nullopt))
        hide();
}

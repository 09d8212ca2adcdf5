// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgetdialogs.h"

#include "commportdialog.h"
#include "core/apptexts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QRegularExpression>

void WidgetDialogs::message(const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, m_parent);
    box.exec();
}

bool WidgetDialogs::question(const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    m_parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> WidgetDialogs::inputCommPort(const QString &prompt, const QString &title)
{
    CommPortDialog box(prompt, title, m_portLister(), m_parent);
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return box.text();
}

namespace {

// "Shown text|patterns": the shown part is what the operator reads, the
// patterns decide which names are listed.
struct SplitFilter
{
    QString shown;
    QStringList patterns;
};

SplitFilter splitFilter(const QString &filter)
{
    const qsizetype bar = filter.indexOf(u'|');
    if (bar < 0)
        return {filter.trimmed(), {QStringLiteral("*")}};
    QStringList patterns;
    for (const QString &p : filter.mid(bar + 1).split(u';', Qt::SkipEmptyParts)) {
        // "*.*" is every file where it comes from; here it would hide every
        // name without a dot.
        const QString trimmed = p.trimmed();
        patterns << (trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
    }
    return {filter.left(bar).trimmed(), patterns};
}

} // namespace

QString WidgetDialogs::openFileName(const OpenFileRequest &request)
{
    const SplitFilter filter = splitFilter(request.filter);
    QFileDialog dialog(m_parent, request.title);
    // Qt's own dialog everywhere, so the filter and the create question
    // behave alike on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.createPrompt ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(filter.shown);
    // The dialog reads its patterns out of the shown text; put the real ones
    // under it (one filter, so nothing switches them back).
    if (auto *model = dialog.findChild<QFileSystemModel *>())
        model->setNameFilters(filter.patterns);
    if (!request.initialName.isEmpty())
        dialog.selectFile(request.initialName);

    while (dialog.exec() == QDialog::Accepted) {
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty())
            continue;
        const QString name = QDir::toNativeSeparators(chosen.first());
        if (!request.createPrompt || QFileInfo::exists(name))
            return name;
        QMessageBox ask(QMessageBox::NoIcon, request.title, AppTexts::createFilePrompt(name),
                        QMessageBox::Yes | QMessageBox::No, m_parent);
        if (ask.exec() == QMessageBox::Yes)
            return name;
        dialog.selectFile(name);
    }
    return {};
}

QString WidgetDialogs::saveFileName(const QString &title, const QStringList &filters)
{
    QFileDialog dialog(m_parent, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    const QRegularExpression suffixes(QStringLiteral("\\*\\.(\\w+)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString name = dialog.selectedFiles().first();
    // The suffix says what is written: one of any type offered ("trend.csv"
    // with PNG chosen) is what the operator asked for, whatever the chosen
    // type; a name with none of them ("trend", "trend.txt") takes the chosen
    // type's.
    const auto suffixesOf = [&suffixes](const QString &filter) {
        QStringList found;
        for (auto m = suffixes.globalMatch(filter); m.hasNext();)
            found << m.next().captured(1);
        return found;
    };
    QStringList known;
    for (const QString &filter : filters)
        known << suffixesOf(filter);
    const QStringList chosen = suffixesOf(dialog.selectedNameFilter());
    if (!chosen.isEmpty() && !known.contains(QFileInfo(name).suffix(), Qt::CaseInsensitive)) {
        name += u'.' + chosen.first();
        // The dialog asked before replacing only the name it was given.
        if (QFileInfo::exists(name) &&
            QMessageBox::question(m_parent, title, AppTexts::replaceFilePrompt(name)) !=
                QMessageBox::Yes)
            return {};
    }
    return QDir::toNativeSeparators(name);
}

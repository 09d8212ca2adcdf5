// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;
class QLabel;
class QPushButton;

// File > Report...: a period, from and to, and Make Report; the dialog stays
// open while the report is made off the window's thread and says where it
// was kept, or why it was not.
class ReportDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ReportDialog(QWidget *parent = nullptr);

    void setPeriod(const QDateTime &from, const QDateTime &to);
    // While a report is being made, Make Report waits.
    void setBusy(bool busy);
    void showResult(const QString &text);
    QString result() const;

signals:
    void makeRequested(const QDateTime &from, const QDateTime &to);

private:
    void make();

    QDateTimeEdit *m_from;
    QDateTimeEdit *m_to;
    QPushButton *m_make;
    QPushButton *m_close;
    QLabel *m_result;
};

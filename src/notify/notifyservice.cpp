// SPDX-License-Identifier: GPL-3.0-or-later
#include "notifyservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>

#include <unistd.h>

namespace {
using namespace std::chrono_literals;
// How long the end of the program waits for a send under way (curl's own
// limit) and what is handed on.
constexpr WorkerThread::Duration EndWithin = 5s;
} // namespace

NotifyService::NotifyService(const Clock &clock, const QString &folder,
                             const NotifyWorker::Tuning &tuning, QObject *parent)
    : QObject(parent), m_clock(clock),
      m_folder(folder.isEmpty() ? NotifyWorker::defaultFolder() : folder),
      m_notifier(new Notifier(clock, this)), m_worker(new NotifyWorker(m_folder, tuning)),
      m_thread(QStringLiteral("notifications"), m_worker), m_timer(new QTimer(this))
{
    qRegisterMetaType<NotifyStatus>();
    qRegisterMetaType<OutMessage>();
    m_timer->setInterval(1s);
    connect(m_timer, &QTimer::timeout, this, &NotifyService::tick);
    NotifyWorker *worker = m_worker;
    connect(m_notifier, &Notifier::messageReady, this, [this, worker](const OutMessage &m) {
        m_thread.post([worker, m, now = m_clock.nowUtc()] { worker->add(m, now); });
    });
    connect(m_worker, &NotifyWorker::statusChanged, this, [this](const NotifyStatus &s) {
        m_status = s;
        emit statusChanged(s);
    });
    connect(m_worker, &NotifyWorker::tested, this, &NotifyService::tested);
}

NotifyService::~NotifyService()
{
    end();
}

void NotifyService::setConfig(const NotifyConfig &config, const QString &station)
{
    m_notifier->setConfig(config);
    m_notifier->setStation(station);
    NotifyWorker *worker = m_worker;
    if (!m_ended)
        m_thread.post([worker, config, station] { worker->setConfig(config, station); });
    m_nextBeat.reset();
    if (!config.heartbeat.url.isEmpty())
        m_nextBeat = m_clock.monotonic(); // the first at once: the checker hears the start
}

void NotifyService::start()
{
    if (m_thread.isStarted())
        return;
    NotifyWorker *worker = m_worker;
    m_thread.post([worker] { worker->open(); });
    m_thread.start(QThread::LowPriority);
    m_timer->start();
    tick();
}

void NotifyService::end()
{
    if (m_ended)
        return;
    m_ended = true;
    m_timer->stop();
    if (m_thread.isStarted())
        m_thread.stop(EndWithin);
}

void NotifyService::setTrouble(const QString &why)
{
    if (why == m_trouble)
        return;
    const bool was = !m_trouble.isEmpty();
    m_trouble = why;
    // Trouble is pinged at once, and so is the end of it.
    if (was != !why.isEmpty())
        m_nextBeat = m_clock.monotonic();
}

void NotifyService::tick()
{
    m_notifier->tick();
    if (m_nextBeat && m_clock.monotonic() >= *m_nextBeat)
        beat();
}

void NotifyService::beat()
{
    m_nextBeat = m_clock.monotonic() + config().heartbeat.every;
    if (m_ended)
        return;
    NotifyWorker *worker = m_worker;
    const bool trouble = !m_trouble.isEmpty();
    m_thread.post([worker, trouble, why = m_trouble] { worker->heartbeat(trouble, why); });
}

void NotifyService::sendReport(const QString &file, const QString &subject)
{
    // A second name for the same file costs no copying here; the outbox
    // takes a file inside its folder as its own.
    const QString folder = QDir(m_folder).filePath(QStringLiteral("outbox/attachments"));
    QDir().mkpath(folder);
    const QString linked = QDir(folder).filePath(
        QStringLiteral("new-%1-%2")
            .arg(QUuid::createUuid().toString(QUuid::Id128), QFileInfo(file).fileName()));
    const bool taken =
        ::link(QFile::encodeName(file).constData(), QFile::encodeName(linked).constData()) == 0;
    m_notifier->sendReport(taken ? linked : file, subject, QFileInfo(file).fileName());
    // Each message took a name of its own by now (the thread runs them in
    // order); this one has served.
    if (taken && !m_ended)
        m_thread.post([linked] { QFile::remove(linked); });
    else if (taken)
        QFile::remove(linked);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "notices.h"

#include <QMetaObject>

void BoxPresenter::present(const Notice &notice, Acknowledge acknowledge)
{
    m_boxes.message(notice.text, notice.title);
    acknowledge();
}

Notices::Notices(NoticePresenter *presenter, QObject *parent)
    : QObject(parent), m_presenter(presenter)
{
}

Acknowledgement Notices::raise(NoticeSource source, const QString &text, const QString &title)
{
    Notice notice{source, text, title, m_now ? m_now() : QDateTime::currentDateTime()};
    auto state = std::make_shared<notice_detail::Waiting>();
    emit raised(notice);
    if (!m_presenter) {
        state->acknowledged = true;
        return Acknowledgement(state);
    }
    // The acknowledgement may come while presenting (a box closed, or a
    // presenter that only records) or long after; it resumes whoever waits,
    // once, and nobody when the waiter is gone (its state goes with it).
    m_presenter->present(notice, [weak = std::weak_ptr(state)] {
        const std::shared_ptr<notice_detail::Waiting> s = weak.lock();
        if (!s || s->acknowledged)
            return;
        s->acknowledged = true;
        if (std::coroutine_handle<> waiter = std::exchange(s->waiter, {}))
            QMetaObject::invokeMethod(
                &s->receiver, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    });
    return Acknowledgement(state);
}

void Notices::tell(NoticeSource source, const QString &text, const QString &title)
{
    (void)raise(source, text, title);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// moc cannot parse the standard coroutine and concept headers, and needs
// nothing of this to read the headers that hold a Task.
#ifndef Q_MOC_RUN

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

// A piece of work that can wait for the line without holding the thread: a
// coroutine that starts when it is first awaited (or started), and hands its
// result to whoever awaits it. Everything runs on the thread that resumes it,
// which in this program is always the UI thread.
//
// Destroying a Task that is suspended destroys its frame, and with it every
// Task it is awaiting and the wait it is in; so whoever owns the outermost
// Task can cancel the whole chain by letting go of it (the end of the program
// while a reply is awaited).
template <typename T = void> class Task;

namespace task_detail {

struct PromiseBase
{
    std::coroutine_handle<> continuation;

    struct FinalAwaiter
    {
        bool await_ready() const noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> done) const noexcept
        {
            // Straight on with the awaiting coroutine, without growing the stack.
            if (std::coroutine_handle<> next = done.promise().continuation)
                return next;
            return std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };

    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    // Nothing on this path throws; should something, nobody could handle it
    // half-way through a read.
    void unhandled_exception() const noexcept { std::terminate(); }
};

template <typename Promise> class TaskBase
{
public:
    using Handle = std::coroutine_handle<Promise>;

    TaskBase() = default;
    explicit TaskBase(Handle h) : m_handle(h) {}
    TaskBase(TaskBase &&other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    TaskBase &operator=(TaskBase &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    TaskBase(const TaskBase &) = delete;
    TaskBase &operator=(const TaskBase &) = delete;
    ~TaskBase() { reset(); }

    // Runs the work up to its first wait (or to its end). For the outermost
    // Task only; inner ones start when awaited.
    void start()
    {
        if (m_handle && !m_handle.done())
            m_handle.resume();
    }
    bool valid() const { return static_cast<bool>(m_handle); }
    // True once the work has ended (or there is none).
    bool done() const { return !m_handle || m_handle.done(); }

    bool await_ready() const noexcept { return done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
    {
        m_handle.promise().continuation = awaiting;
        return m_handle;
    }

protected:
    void reset()
    {
        if (m_handle)
            std::exchange(m_handle, {}).destroy();
    }
    Handle m_handle;
};

} // namespace task_detail

template <typename T> struct TaskPromise;

template <typename T> class [[nodiscard]] Task : public task_detail::TaskBase<TaskPromise<T>>
{
public:
    using promise_type = TaskPromise<T>;
    using task_detail::TaskBase<TaskPromise<T>>::TaskBase;

    T await_resume() { return std::move(*this->m_handle.promise().value); }
    // The result of work that has ended.
    const T &result() const { return *this->m_handle.promise().value; }
};

template <> class [[nodiscard]] Task<void> : public task_detail::TaskBase<TaskPromise<void>>
{
public:
    using promise_type = TaskPromise<void>;
    using TaskBase::TaskBase;

    void await_resume() const noexcept {}
};

template <typename T> struct TaskPromise : task_detail::PromiseBase
{
    std::optional<T> value;
    Task<T> get_return_object()
    {
        return Task<T>(std::coroutine_handle<TaskPromise>::from_promise(*this));
    }
    template <typename U> void return_value(U &&v) { value.emplace(std::forward<U>(v)); }
};

template <> struct TaskPromise<void> : task_detail::PromiseBase
{
    Task<void> get_return_object()
    {
        return Task<void>(std::coroutine_handle<TaskPromise>::from_promise(*this));
    }
    void return_void() const noexcept {}
};

#endif // Q_MOC_RUN

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#ifdef __linux__
#include <sys/mman.h>
#endif

// A growing array of plain values kept with realloc. A column of a month's
// log is tens of megabytes; the system moves such a block by remapping its
// pages, where a std::vector copies it at every doubling and again to give
// back what it reserved too much.
template <typename T> class PodArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PodArray() = default;
    explicit PodArray(std::size_t size) { resize(size); }
    PodArray(const PodArray &) = delete;
    PodArray &operator=(const PodArray &) = delete;
    PodArray(PodArray &&o) noexcept { swap(o); }
    PodArray &operator=(PodArray &&o) noexcept
    {
        swap(o);
        return *this;
    }
    ~PodArray() { std::free(m_data); }

    void swap(PodArray &o) noexcept
    {
        std::swap(m_data, o.m_data);
        std::swap(m_size, o.m_size);
        std::swap(m_capacity, o.m_capacity);
    }

    void reserve(std::size_t capacity)
    {
        if (capacity > m_capacity)
            reallocate(capacity);
    }
    void resize(std::size_t size)
    {
        reserve(size);
        m_size = size;
    }
    void shrink_to_fit()
    {
        if (m_capacity > m_size)
            reallocate(m_size);
    }
    void push_back(T value)
    {
        if (m_size == m_capacity)
            reallocate(m_capacity < 1024 ? 1024 : m_capacity * 2);
        m_data[m_size++] = value;
    }

    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    T &operator[](std::size_t i) { return m_data[i]; }
    const T &operator[](std::size_t i) const { return m_data[i]; }
    const T &front() const { return m_data[0]; }
    const T &back() const { return m_data[m_size - 1]; }
    T *begin() { return m_data; }
    T *end() { return m_data + m_size; }
    const T *begin() const { return m_data; }
    const T *end() const { return m_data + m_size; }

private:
    void reallocate(std::size_t capacity)
    {
        if (capacity == 0) {
            std::free(m_data);
            m_data = nullptr;
            m_capacity = 0;
            return;
        }
        void *p = std::realloc(m_data, capacity * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        m_data = static_cast<T *>(p);
        m_capacity = capacity;
#ifdef __linux__
        // Filled front to back at once: large pages save most of the faults
        // that first writes take. Only a hint; the system may say no.
        constexpr std::size_t Large = std::size_t(2) << 20;
        if (capacity * sizeof(T) >= 2 * Large) {
            const auto first = (reinterpret_cast<std::uintptr_t>(p) + Large - 1) & ~(Large - 1);
            const auto last =
                (reinterpret_cast<std::uintptr_t>(p) + capacity * sizeof(T)) & ~(Large - 1);
            if (last > first)
                madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
        }
#endif
    }

    T *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

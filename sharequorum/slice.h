// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace sharequorum {

/**
 * \brief A non-owning view of contiguous elements (bytes, shares, points).
 *
 * `slice<const T>` is the read-only view every input of the library takes;
 * `slice<T>` with a non-const T is a writable view (used by get_random()).
 * The viewed storage must outlive the slice.
 */
template<typename T>
class slice
{
public:
    using value_type = std::remove_cv_t<T>;

    constexpr slice() noexcept = default;
    constexpr slice(T *data, std::size_t size) noexcept
        : m_data(data)
        , m_size(size)
    {
    }
    // Lets a std::vector<X> (or a const one) pass wherever a slice<const X> is expected.
    template<typename U, typename A,
             typename = std::enable_if_t<std::is_convertible_v<U (*)[], T (*)[]>>>
    slice(std::vector<U, A> &v) noexcept
        : m_data(v.data())
        , m_size(v.size())
    {
    }
    template<typename U, typename A,
             typename = std::enable_if_t<std::is_convertible_v<const U (*)[], T (*)[]>>>
    slice(const std::vector<U, A> &v) noexcept
        : m_data(v.data())
        , m_size(v.size())
    {
    }
    // A writable slice converts to a read-only one, never the other way round.
    template<typename U, typename = std::enable_if_t<std::is_convertible_v<U (*)[], T (*)[]>>>
    constexpr slice(slice<U> other) noexcept
        : m_data(other.data())
        , m_size(other.size())
    {
    }

    constexpr T *data() const noexcept { return m_data; }
    constexpr std::size_t size() const noexcept { return m_size; }
    constexpr bool empty() const noexcept { return m_size == 0; }
    constexpr T *begin() const noexcept { return m_data; }
    constexpr T *end() const noexcept { return m_data + m_size; }
    constexpr T &operator[](std::size_t i) const noexcept { return m_data[i]; }

    /// First element; throws std::logic_error("slice already empty") on an empty slice.
    T &front() const
    {
        if (m_size == 0)
            throw std::logic_error("slice already empty");
        return *m_data;
    }

    /// Takes the first element off the view and returns it; throws like front().
    T &pop_front()
    {
        T &first = front();
        ++m_data;
        --m_size;
        return first;
    }

private:
    T *m_data = nullptr;
    std::size_t m_size = 0;
};

template<typename U, typename A>
slice(std::vector<U, A> &) -> slice<U>;
template<typename U, typename A>
slice(const std::vector<U, A> &) -> slice<const U>;

} // namespace sharequorum

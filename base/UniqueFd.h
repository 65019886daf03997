// Sole owner of one file descriptor: closes it when the owner ends, so no return path can leak it and
// none can close it twice. Move-only. Header-only and free of Qt, so any library may use it.
#pragma once

#include <unistd.h>

#include <utility>

class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    ~UniqueFd() { reset(); }

    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    int get() const noexcept { return m_fd; }
    bool isValid() const noexcept { return m_fd >= 0; }
    explicit operator bool() const noexcept { return isValid(); }

    // Gives up ownership without closing; the caller closes what it gets.
    [[nodiscard]] int release() noexcept { return std::exchange(m_fd, -1); }

    // Closes the descriptor held (if any) and takes fd. Linux releases the descriptor even when close
    // reports EINTR, so it is never retried.
    void reset(int fd = -1) noexcept
    {
        const int old = std::exchange(m_fd, fd);
        if (old >= 0)
            ::close(old);
    }

private:
    int m_fd = -1;
};

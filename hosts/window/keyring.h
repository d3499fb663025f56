// keyring: key codes from the display thread to the run thread, one writer and one
// reader, without a lock, so that taking a key never waits for the window system.
// A full ring drops the key, as a full keyboard buffer did under the BIOS.
#pragma once
#include <atomic>
#include <cstdint>

inline constexpr uint16_t brkmark = 256;  // in the ring: a break, not a key code
// F11, F12 and the wheel: the speed limit one rung down or up, not keys.
inline constexpr uint16_t slowermark = 257, fastermark = 258;

struct keyring {
    static constexpr uint32_t size = 1024;
    uint16_t buf[size];
    std::atomic<uint32_t> head{0}, tail{0};

    bool empty() const { return head.load(std::memory_order_acquire) == tail.load(std::memory_order_relaxed); }

    bool push(uint16_t c)
    {
        uint32_t h = head.load(std::memory_order_relaxed);
        if (h - tail.load(std::memory_order_acquire) == size)
            return false;
        buf[h % size] = c;
        head.store(h + 1, std::memory_order_release);
        return true;
    }

    // The oldest code, or -1 when the ring is empty.
    int pop()
    {
        uint32_t t = tail.load(std::memory_order_relaxed);
        if (head.load(std::memory_order_acquire) == t)
            return -1;
        int c = buf[t % size];
        tail.store(t + 1, std::memory_order_release);
        return c;
    }
};

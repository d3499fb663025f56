// keyring: events from the display thread to the run thread, one writer and one
// reader, without a lock, so that taking a key never waits for the window system.
// A full ring drops the event, as a full keyboard buffer did under the BIOS.
#pragma once
#include <atomic>
#include <cstdint>

#include "../../src/run/host.h"

struct keyring {
    static constexpr uint32_t size = 1024;
    event buf[size];
    std::atomic<uint32_t> head{0}, tail{0};

    bool empty() const { return head.load(std::memory_order_acquire) == tail.load(std::memory_order_relaxed); }

    bool push(const event& e)
    {
        uint32_t h = head.load(std::memory_order_relaxed);
        if (h - tail.load(std::memory_order_acquire) == size)
            return false;
        buf[h % size] = e;
        head.store(h + 1, std::memory_order_release);
        return true;
    }

    // The oldest event into e; false when the ring is empty.
    bool pop(event& e)
    {
        uint32_t t = tail.load(std::memory_order_relaxed);
        if (head.load(std::memory_order_acquire) == t)
            return false;
        e = buf[t % size];
        tail.store(t + 1, std::memory_order_release);
        return true;
    }
};

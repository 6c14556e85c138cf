#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

// The run's thread waits for its other threads in its driver's idle (the
// window waits in its event loop, answering what comes meanwhile), and
// they wake it as soon as what it waits for may have come: every change
// it may wait for rings this bell.
namespace orvanta {

using BellCount = std::uint64_t;

// How often the bell has rung.
BellCount bell_count();
// From any thread, once the change is made.
void ring_bell();
// Waits until the bell rings after since, or at_most has passed.
void wait_for_bell(BellCount since, std::chrono::milliseconds at_most);

// While it lives, heard is called on every ring, on the thread that rings
// (the window wakes its event loop there); it must neither block nor ring.
class BellListener {
public:
    explicit BellListener(std::function<void()> heard);
    BellListener(const BellListener&) = delete;
    BellListener& operator=(const BellListener&) = delete;
    ~BellListener();

private:
    std::function<void()> heard_;
};

}  // namespace orvanta

#pragma once

#include <memory>
#include <optional>

namespace orvanta {

// One core of the machine (its processor group on Windows, number in it).
struct Core {
    unsigned short group = 0;
    unsigned number = 0;
};

// The core the calling thread runs on at this moment; none where the
// system does not say.
std::optional<Core> current_core() noexcept;

// Two threads that hand work to each other in turn, each asleep while the
// other works, pay a wake across cores at every hand-over when they run
// on different cores (on a virtual machine the host wakes the sleeping
// core, tens of microseconds); kept on one core, they take turns there.
// Keeps the calling thread on the core while it lives, then gives it back
// the cores it had. Threads started meanwhile on Linux start on that core
// too. Where the system refuses, the thread stays where it was: this only
// saves time.
class CoreBinding {
public:
    explicit CoreBinding(std::optional<Core> core) noexcept;
    CoreBinding(const CoreBinding&) = delete;
    CoreBinding& operator=(const CoreBinding&) = delete;
    ~CoreBinding();

private:
    struct Kept;
    std::unique_ptr<Kept> kept_;
};

}  // namespace orvanta

#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run/prepared_name.h"

namespace orvanta {

// How far the workers may run ahead of the names' turns: at most
// kLookaheadNames names prepared and not yet taken, and no new name started
// while the prepared plain copies not yet taken hold kLookaheadDiskBytes or
// more in the destination (each worker may still finish the file it is on).
// Photos hold no memory once prepared: their result waits on disk, so the
// memory a run uses for photos is one photo per worker at a time, each held
// to the one-image budget of the reduction.
inline constexpr std::size_t kLookaheadNames = 64;
inline constexpr std::uint64_t kLookaheadDiskBytes = std::uint64_t{256} << 20;
// Names worked on at once when the source or the destination is on a
// network or FUSE file system: enough requests in flight to hide the wait
// for each answer. Photos still take one core each, no more than there are.
inline constexpr unsigned kRemoteRequestsInFlight = 16;

// Prepares the names of a run ahead of their turn on worker threads, in
// name order, and hands each out when its turn comes. At most photo_slots
// photos are reduced at once, whatever the number of workers: a photo
// keeps a core busy, where a plain copy mostly waits on the file system.
// Once fewer photos are left than there are slots, each remaining photo may
// take two cores, so none sits idle while the last photos are reduced.
// What was prepared and never taken is removed.
class NamePipeline {
public:
    NamePipeline(const std::vector<std::string>& file_names, const NameWork& work, unsigned workers,
                 unsigned photo_slots);
    NamePipeline(const NamePipeline&) = delete;
    NamePipeline& operator=(const NamePipeline&) = delete;
    ~NamePipeline();

    // The prepared work of the name at position i (from 0), taken in order;
    // calls wait() about every 20 ms while it is still under way.
    PreparedName take(std::size_t i, const std::function<void()>& wait);
    // Pauses the workers once they are done with the names they are on, and
    // drops what was prepared for the names from position next on; calls
    // wait() while it waits for the workers. Nothing runs ahead until
    // resume, which prepares those names anew.
    void rewind(std::size_t next, const std::function<void()>& wait);
    void resume();
    // Prepares the names at the positions again (in name order), on the
    // workers, once they are done with the names they are on; what was
    // prepared after them and not yet taken goes and is prepared anew
    // afterwards (names taken already, whose commits are under way, stay
    // taken). Nothing else runs meanwhile, so no other name takes room from
    // them. Calls wait() while it waits.
    std::vector<PreparedName> redo(const std::vector<std::size_t>& positions, const std::function<void()>& wait);
    // Prepares the names at the positions again (taken already, whose work
    // met a share's outage), and every name prepared ahead whose work met
    // it too, while the workers go on with the rest: the share answers
    // again, and nothing else need wait. Calls wait() while it waits.
    std::vector<PreparedName> prepare_again(const std::vector<std::size_t>& positions,
                                            const std::function<void()>& wait);
    // No further name will be taken: the workers stop after the one they are
    // on, and a plain copy under way ends early.
    void stop();
    // Stops, and waits for the workers to end, calling wait() meanwhile.
    void finish(const std::function<void()>& wait);

private:
    void work();
    bool may_start() const;
    // Cores the photo at position i may keep busy when it starts.
    unsigned photo_cores(std::size_t i) const;

    const std::vector<std::string>& file_names_;
    const NameWork& work_;
    const unsigned photo_slots_;
    std::vector<std::size_t> photos_from_;  // photos at position i and after
    std::atomic<bool> stop_copies_{false};

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<PreparedName>> ready_;  // by position
    std::size_t next_start_ = 0;
    std::size_t next_take_ = 0;
    std::uint64_t waiting_bytes_ = 0;  // in prepared files not yet taken
    unsigned busy_ = 0;     // workers preparing a name
    unsigned photos_ = 0;   // of which reducing a photo
    bool paused_ = false;  // while a rewind waits for them
    std::deque<std::size_t> redo_;  // names to prepare again while paused
    bool stopping_ = false;
    std::vector<std::jthread> workers_;  // last: joined before the rest goes
};

}  // namespace orvanta

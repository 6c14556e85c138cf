#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run/drawn_wait.h"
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
// What was prepared and never taken is removed, on a worker.
//
// Every wait may end early (keep_waiting, see drawn_wait.h), when a share
// holds what a worker asked: the workers then end by themselves once they
// are answered, unwaited for, and what they prepared goes with them.
class NamePipeline {
public:
    NamePipeline(std::shared_ptr<const std::vector<std::string>> file_names, std::shared_ptr<const NameWork> work,
                 unsigned workers, unsigned photo_slots);
    NamePipeline(const NamePipeline&) = delete;
    NamePipeline& operator=(const NamePipeline&) = delete;
    // Workers still under way (finish was not waited to its end) are let go.
    ~NamePipeline();

    // The prepared work of the name at position i (from 0), taken in order.
    std::optional<PreparedName> take(std::size_t i, const KeepWaiting& keep_waiting);
    // Prepares the names at the positions again (in name order), on the
    // workers, once they are done with the names they are on; what was
    // prepared after them and not yet taken goes and is prepared anew
    // afterwards (names taken already, whose commits are under way, stay
    // taken). Nothing else runs meanwhile, so no other name takes room from
    // them.
    std::optional<std::vector<PreparedName>> redo(const std::vector<std::size_t>& positions,
                                                  const KeepWaiting& keep_waiting);
    // Prepares the names at the positions again (taken already, whose work
    // met a share's outage), and every name prepared ahead whose work met
    // it too, while the workers go on with the rest: the share answers
    // again, and nothing else need wait.
    std::optional<std::vector<PreparedName>> prepare_again(const std::vector<std::size_t>& positions,
                                                           const KeepWaiting& keep_waiting);
    // No further name will be taken: the workers stop after the one they are
    // on, and a plain copy under way ends early.
    void stop();
    // Stops, and waits for the workers to end: whether they did.
    bool finish(const KeepWaiting& keep_waiting);

private:
    struct State;
    // Pauses the workers once they are done with the names they are on, and
    // drops what was prepared for the names from position next on. Nothing
    // runs ahead until resume, which prepares those names anew.
    bool rewind(std::size_t next, const KeepWaiting& keep_waiting);
    void resume();

    std::shared_ptr<State> state_;
    std::vector<std::thread> workers_;
    bool ended_ = false;
};

}  // namespace orvanta

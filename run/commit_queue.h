#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/core_binding.h"
#include "run/drawn_wait.h"

namespace orvanta {

// What a job of a CommitQueue may ask of the queue it runs on.
class CommitOrder {
public:
    virtual ~CommitOrder() = default;
    // Whether every job issued before the ticket's has run and let go of
    // its key, that is, whatever earlier names put in place has landed.
    virtual bool earlier_finished(std::size_t ticket) = 0;
    // Waits until that is so.
    virtual void wait_earlier(std::size_t ticket) = 0;
};

// Runs the putting in place of names on threads of its own, up to
// in_flight at once, so that a destination on a share, where each request
// waits for its answer, has many requests under way, and so that the
// run's own thread never waits for a request. Jobs are issued in name
// order and taken back in that order. Two jobs whose names share a
// spelling key (files/spelling_key.h) never run together: the later starts
// once the earlier has finished; a job without a key waits for every
// earlier job, and every later job waits for it. A job whose name is to be
// done again keeps its key held until release(), so that no later name
// that might be the same file lands before it is done.
//
// With a core, its threads run there, beside the thread that issues the
// jobs and waits for each (files/core_binding.h).
//
// Where a share holds a job's requests, the run may stop waiting for it
// (keep_waiting, see drawn_wait.h) and close the queue: no job starts after
// that, and those running end by themselves, unwaited for.
class CommitQueue {
public:
    enum class Key { release, hold };
    // Where a job stands: not started, running now (its requests may have
    // been made, and answered or not), or run (its key held or not).
    enum class Stage { waiting, running, finished };
    // Runs with its ticket; says whether its key stays held.
    using Job = std::function<Key(std::size_t ticket, CommitOrder& order)>;

    CommitQueue(unsigned in_flight, std::optional<Core> core);
    CommitQueue(const CommitQueue&) = delete;
    CommitQueue& operator=(const CommitQueue&) = delete;
    // Closes the queue; its threads are let go where a job of theirs was
    // not waited for to its end.
    ~CommitQueue();

    // Issues a job; returns its ticket.
    std::size_t issue(std::optional<std::string> key, Job job);
    // Whether in_flight jobs are waiting, running or held: the next is to
    // be issued once the earliest has been taken back (and released).
    bool full();
    // Whether the job of the ticket has run (its key held or not).
    bool finished(std::size_t ticket);
    // Waits until the job of the ticket has run: whether it has.
    bool wait_for(std::size_t ticket, const KeepWaiting& keep_waiting);
    // Lets go of the key a job held.
    void release(std::size_t ticket);
    // Where the job of the ticket stands, read at one moment.
    Stage stage(std::size_t ticket);
    bool earlier_finished(std::size_t ticket);

    // No job starts from now on; those that never ran are dropped, on the
    // queue's threads.
    void stop();
    // Stops, and waits for the jobs running to end: whether they did.
    bool close(const KeepWaiting& keep_waiting);

private:
    struct State;
    std::shared_ptr<State> state_;
    std::vector<std::thread> threads_;
    bool ended_ = false;
};

}  // namespace orvanta

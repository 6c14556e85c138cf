#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvanta {

// Runs the putting in place of names on threads of its own, up to
// in_flight at once, so that a destination on a share, where each request
// waits for its answer, has many requests under way. Jobs are issued in
// name order and taken back in that order. Two jobs whose names share a
// spelling key (files/spelling_key.h) never run together: the later starts
// once the earlier has finished; a job without a key waits for every
// earlier job, and every later job waits for it. A job whose name is to be
// done again keeps its key held until release(), so that no later name
// that might be the same file lands before it is done.
class CommitQueue {
public:
    enum class Key { release, hold };
    // Runs with its ticket; says whether its key stays held.
    using Job = std::function<Key(std::size_t ticket)>;

    // in_flight 0: each job runs when it is issued, on the issuing thread.
    explicit CommitQueue(unsigned in_flight);
    CommitQueue(const CommitQueue&) = delete;
    CommitQueue& operator=(const CommitQueue&) = delete;
    // Waits for the jobs running to finish.
    ~CommitQueue();

    // Issues a job; returns its ticket.
    std::size_t issue(std::optional<std::string> key, Job job);
    // Whether in_flight jobs are waiting, running or held: the next is to
    // be issued once the earliest has been taken back (and released).
    bool full();
    // Whether the job of the ticket has run (its key held or not).
    bool finished(std::size_t ticket);
    // Waits until the job of the ticket has run, calling wait().
    void wait_for(std::size_t ticket, const std::function<void()>& wait);
    // Lets go of the key a job held.
    void release(std::size_t ticket);

    // For a job: whether every job issued before its own has run and let go
    // of its key, that is, whatever earlier names put in place has landed.
    bool earlier_finished(std::size_t ticket);
    // For a job: waits until that is so.
    void wait_earlier(std::size_t ticket);

private:
    struct Entry {
        enum class State { waiting, running, held };
        std::size_t ticket;
        std::optional<std::string> key;
        Job job;
        State state = State::waiting;
    };
    void work();
    std::deque<Entry>::iterator find(std::size_t ticket);
    bool has_run(std::size_t ticket);
    bool none_before(std::size_t ticket) const;
    // The first waiting job that may start now, or none.
    std::deque<Entry>::iterator startable();

    const unsigned in_flight_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Entry> unfinished_;  // in ticket order: waiting, running or held
    std::size_t next_ticket_ = 0;
    bool closing_ = false;
    std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

}  // namespace orvanta

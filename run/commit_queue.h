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
// spelling key (files/spelling_key.h) never run together: the later starts once
// the earlier has finished; a job without a key waits for every earlier
// job, and every later job waits for it.
class CommitQueue {
public:
    using Job = std::function<void()>;

    // in_flight 0: each job runs when it is issued, on the issuing thread.
    explicit CommitQueue(unsigned in_flight);
    CommitQueue(const CommitQueue&) = delete;
    CommitQueue& operator=(const CommitQueue&) = delete;
    // Waits for the jobs issued to finish.
    ~CommitQueue();

    // Issues a job; while in_flight jobs are unfinished, first waits for
    // one to finish, calling wait() about every 20 ms. Returns its ticket.
    std::size_t issue(std::optional<std::string> key, Job job, const std::function<void()>& wait);
    // Whether the job of the ticket has finished.
    bool finished(std::size_t ticket);
    // Waits until the job of the ticket has finished, calling wait().
    void wait_for(std::size_t ticket, const std::function<void()>& wait);
    // Waits until every job issued has finished, calling wait().
    void drain(const std::function<void()>& wait);

private:
    struct Entry {
        std::size_t ticket;
        std::optional<std::string> key;
        Job job;
        bool running = false;
    };
    void work();
    bool is_unfinished(std::size_t ticket) const;
    // The first unfinished job that may start now, or none.
    std::deque<Entry>::iterator startable();

    const unsigned in_flight_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Entry> unfinished_;  // in ticket order
    std::size_t next_ticket_ = 0;
    bool closing_ = false;
    std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

}  // namespace orvanta

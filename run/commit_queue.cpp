#include "run/commit_queue.h"

#include <algorithm>

#include "run/drawn_wait.h"

namespace orvanta {

CommitQueue::CommitQueue(unsigned in_flight) : in_flight_(in_flight) {
    for (unsigned i = 0; i < in_flight; ++i) threads_.emplace_back([this] { work(); });
}

CommitQueue::~CommitQueue() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return unfinished_.empty(); });
        closing_ = true;
    }
    changed_.notify_all();
}

std::deque<CommitQueue::Entry>::iterator CommitQueue::startable() {
    for (auto it = unfinished_.begin(); it != unfinished_.end(); ++it) {
        if (it->running) continue;
        const bool blocked = std::any_of(unfinished_.begin(), it, [&](const Entry& earlier) {
            return !earlier.key || !it->key || *earlier.key == *it->key;
        });
        if (!blocked) return it;
    }
    return unfinished_.end();
}

void CommitQueue::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return closing_ || startable() != unfinished_.end(); });
        if (closing_) return;
        const auto entry = startable();
        entry->running = true;
        const std::size_t ticket = entry->ticket;
        Job job = std::move(entry->job);
        lock.unlock();
        job();
        lock.lock();
        unfinished_.erase(std::find_if(unfinished_.begin(), unfinished_.end(),
                                       [ticket](const Entry& e) { return e.ticket == ticket; }));
        changed_.notify_all();
    }
}

std::size_t CommitQueue::issue(std::optional<std::string> key, Job job, const std::function<void()>& wait) {
    if (in_flight_ == 0) {
        job();
        return next_ticket_++;
    }
    std::unique_lock lock(mutex_);
    wait_while_drawn(changed_, lock, [this] { return unfinished_.size() < in_flight_; }, wait);
    const std::size_t ticket = next_ticket_++;
    unfinished_.push_back({ticket, std::move(key), std::move(job)});
    lock.unlock();
    changed_.notify_all();
    return ticket;
}

bool CommitQueue::is_unfinished(std::size_t ticket) const {
    return std::any_of(unfinished_.begin(), unfinished_.end(), [ticket](const Entry& e) { return e.ticket == ticket; });
}

bool CommitQueue::finished(std::size_t ticket) {
    std::lock_guard lock(mutex_);
    return !is_unfinished(ticket);
}

void CommitQueue::wait_for(std::size_t ticket, const std::function<void()>& wait) {
    std::unique_lock lock(mutex_);
    wait_while_drawn(changed_, lock, [&] { return !is_unfinished(ticket); }, wait);
}

void CommitQueue::drain(const std::function<void()>& wait) {
    std::unique_lock lock(mutex_);
    wait_while_drawn(changed_, lock, [this] { return unfinished_.empty(); }, wait);
}

}  // namespace orvanta

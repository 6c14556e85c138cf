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
        changed_.wait(lock, [this] {
            return std::none_of(unfinished_.begin(), unfinished_.end(),
                                [](const Entry& e) { return e.state == Entry::State::running; });
        });
        closing_ = true;
    }
    changed_.notify_all();
}

std::deque<CommitQueue::Entry>::iterator CommitQueue::startable() {
    for (auto it = unfinished_.begin(); it != unfinished_.end(); ++it) {
        if (it->state != Entry::State::waiting) continue;
        const bool blocked = std::any_of(unfinished_.begin(), it, [&](const Entry& earlier) {
            return !earlier.key || !it->key || *earlier.key == *it->key;
        });
        if (!blocked) return it;
    }
    return unfinished_.end();
}

std::deque<CommitQueue::Entry>::iterator CommitQueue::find(std::size_t ticket) {
    return std::find_if(unfinished_.begin(), unfinished_.end(), [ticket](const Entry& e) { return e.ticket == ticket; });
}

void CommitQueue::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return closing_ || startable() != unfinished_.end(); });
        if (closing_) return;
        const auto entry = startable();
        entry->state = Entry::State::running;
        const std::size_t ticket = entry->ticket;
        Job job = std::move(entry->job);
        lock.unlock();
        const Key key = job(ticket);
        lock.lock();
        const auto done = find(ticket);
        if (key == Key::hold) {
            done->state = Entry::State::held;
        } else {
            unfinished_.erase(done);
        }
        changed_.notify_all();
    }
}

std::size_t CommitQueue::issue(std::optional<std::string> key, Job job) {
    if (in_flight_ == 0) {
        const std::size_t ticket = next_ticket_++;
        job(ticket);
        return ticket;
    }
    std::unique_lock lock(mutex_);
    const std::size_t ticket = next_ticket_++;
    unfinished_.push_back({ticket, std::move(key), std::move(job)});
    lock.unlock();
    changed_.notify_all();
    return ticket;
}

bool CommitQueue::full() {
    std::lock_guard lock(mutex_);
    return in_flight_ != 0 && unfinished_.size() >= in_flight_;
}

bool CommitQueue::has_run(std::size_t ticket) {
    const auto entry = find(ticket);
    return entry == unfinished_.end() || entry->state == Entry::State::held;
}

bool CommitQueue::finished(std::size_t ticket) {
    std::lock_guard lock(mutex_);
    return has_run(ticket);
}

void CommitQueue::wait_for(std::size_t ticket, const std::function<void()>& wait) {
    std::unique_lock lock(mutex_);
    wait_while_drawn(changed_, lock, [&] { return has_run(ticket); }, wait);
}

void CommitQueue::release(std::size_t ticket) {
    {
        std::lock_guard lock(mutex_);
        const auto entry = find(ticket);
        if (entry != unfinished_.end()) unfinished_.erase(entry);
    }
    changed_.notify_all();
}

bool CommitQueue::none_before(std::size_t ticket) const {
    return unfinished_.empty() || unfinished_.front().ticket >= ticket;
}

bool CommitQueue::earlier_finished(std::size_t ticket) {
    std::lock_guard lock(mutex_);
    return none_before(ticket);
}

void CommitQueue::wait_earlier(std::size_t ticket) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return none_before(ticket); });
}

}  // namespace orvanta

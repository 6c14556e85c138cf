#include "run/commit_queue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "files/requests_under_way.h"

namespace orvanta {

struct CommitQueue::State : CommitOrder {
    struct Entry {
        enum class Stage { waiting, running, held };
        std::size_t ticket;
        std::optional<std::string> key;
        Job job;
        Stage stage = Stage::waiting;
    };

    explicit State(unsigned threads) : threads(threads) {}

    void run_thread(std::optional<Core> core);
    // Waits, with lock held, until a job may start or the queue closes.
    void wait_for_job(std::unique_lock<std::mutex>& lock);
    std::deque<Entry>::iterator find(std::size_t ticket);
    bool has_run(std::size_t ticket);
    bool none_before(std::size_t ticket) const;
    // The first waiting job that may start now, or none.
    std::deque<Entry>::iterator startable();

    bool earlier_finished(std::size_t ticket) override {
        std::lock_guard lock(mutex);
        return none_before(ticket);
    }
    void wait_earlier(std::size_t ticket) override {
        std::unique_lock lock(mutex);
        front_went.wait(lock, [&] { return closing || none_before(ticket); });
    }
    // The entry of the ticket is done with: taken out, and its waiters told.
    void erase(std::deque<Entry>::iterator entry);

    const unsigned threads;
    std::mutex mutex;
    // Each kind of waiter on its own condition, woken when it can go on.
    std::condition_variable job_to_start;  // the queue's threads
    std::condition_variable front_went;    // jobs waiting for earlier ones
    std::deque<Entry> unfinished;  // in ticket order: waiting, running or held
    std::size_t next_ticket = 0;
    bool closing = false;
    unsigned leaving = 0;
};

CommitQueue::CommitQueue(unsigned in_flight, std::optional<Core> core)
    : state_(std::make_shared<State>(std::max(1u, in_flight))) {
    for (unsigned i = 0; i < state_->threads; ++i) {
        threads_.emplace_back(for_this_owner([state = state_, core] { state->run_thread(core); }));
    }
}

CommitQueue::~CommitQueue() {
    stop();
    for (std::thread& thread : threads_) {
        if (ended_) {
            thread.join();
        } else {
            thread.detach();
        }
    }
}

void CommitQueue::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->closing = true;
    }
    state_->job_to_start.notify_all();
    state_->front_went.notify_all();
}

bool CommitQueue::close(const KeepWaiting& keep_waiting) {
    stop();
    std::unique_lock lock(state_->mutex);
    ended_ = wait_while_drawn(lock, [this] { return state_->leaving == state_->threads; }, keep_waiting);
    return ended_;
}

std::deque<CommitQueue::State::Entry>::iterator CommitQueue::State::startable() {
    for (auto it = unfinished.begin(); it != unfinished.end(); ++it) {
        if (it->stage != Entry::Stage::waiting) continue;
        const bool blocked = std::any_of(unfinished.begin(), it, [&](const Entry& earlier) {
            return !earlier.key || !it->key || *earlier.key == *it->key;
        });
        if (!blocked) return it;
    }
    return unfinished.end();
}

std::deque<CommitQueue::State::Entry>::iterator CommitQueue::State::find(std::size_t ticket) {
    return std::find_if(unfinished.begin(), unfinished.end(), [ticket](const Entry& e) { return e.ticket == ticket; });
}

void CommitQueue::State::erase(std::deque<Entry>::iterator entry) {
    if (entry == unfinished.begin()) front_went.notify_all();
    unfinished.erase(entry);
    // A job of the same key, or one after a job without a key, may start.
    job_to_start.notify_one();
}

void CommitQueue::State::wait_for_job(std::unique_lock<std::mutex>& lock) {
    job_to_start.wait(lock, [this] { return closing || startable() != unfinished.end(); });
}

void CommitQueue::State::run_thread(std::optional<Core> core) {
    const CoreBinding beside_issuer(core);
    std::unique_lock lock(mutex);
    for (;;) {
        wait_for_job(lock);
        if (closing) break;
        const auto entry = startable();
        entry->stage = Entry::Stage::running;
        const std::size_t ticket = entry->ticket;
        Job job = std::move(entry->job);
        if (startable() != unfinished.end()) job_to_start.notify_one();
        lock.unlock();
        const Key key = job(ticket, *this);
        // What the job held goes here, not where it is taken back.
        job = nullptr;
        lock.lock();
        const auto done = find(ticket);
        if (key == Key::hold) {
            done->stage = Entry::Stage::held;
        } else {
            erase(done);
        }
        // Rung with the lock let go: the run's thread, woken on this core,
        // would otherwise only run to wait for it.
        lock.unlock();
        ring_bell();
        lock.lock();
    }
    // The last thread to leave drops the jobs that never ran, with what
    // they hold (files prepared and not put in place), before it counts as
    // ended.
    std::deque<Entry> dropped;
    if (leaving + 1 == threads) dropped.swap(unfinished);
    lock.unlock();
    dropped.clear();
    lock.lock();
    if (++leaving == threads) ring_bell();
}

std::size_t CommitQueue::issue(std::optional<std::string> key, Job job) {
    std::unique_lock lock(state_->mutex);
    const std::size_t ticket = state_->next_ticket++;
    state_->unfinished.push_back({ticket, std::move(key), std::move(job)});
    state_->job_to_start.notify_one();
    return ticket;
}

bool CommitQueue::full() {
    std::lock_guard lock(state_->mutex);
    return state_->unfinished.size() >= state_->threads;
}

bool CommitQueue::State::has_run(std::size_t ticket) {
    const auto entry = find(ticket);
    return entry == unfinished.end() || entry->stage == Entry::Stage::held;
}

bool CommitQueue::finished(std::size_t ticket) {
    std::lock_guard lock(state_->mutex);
    return state_->has_run(ticket);
}

CommitQueue::Stage CommitQueue::stage(std::size_t ticket) {
    std::lock_guard lock(state_->mutex);
    if (state_->has_run(ticket)) return Stage::finished;
    return state_->find(ticket)->stage == State::Entry::Stage::running ? Stage::running : Stage::waiting;
}

bool CommitQueue::wait_for(std::size_t ticket, const KeepWaiting& keep_waiting) {
    std::unique_lock lock(state_->mutex);
    return wait_while_drawn(lock, [&] { return state_->has_run(ticket); }, keep_waiting);
}

void CommitQueue::release(std::size_t ticket) {
    std::lock_guard lock(state_->mutex);
    const auto entry = state_->find(ticket);
    if (entry != state_->unfinished.end()) state_->erase(entry);
}

bool CommitQueue::State::none_before(std::size_t ticket) const {
    return unfinished.empty() || unfinished.front().ticket >= ticket;
}

bool CommitQueue::earlier_finished(std::size_t ticket) { return state_->earlier_finished(ticket); }

}  // namespace orvanta

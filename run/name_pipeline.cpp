#include "run/name_pipeline.h"

#include <algorithm>
#include <utility>

#include "run/drawn_wait.h"

namespace orvanta {

NamePipeline::NamePipeline(const std::vector<std::string>& file_names, const NameWork& work, unsigned workers,
                           unsigned photo_slots)
    : file_names_(file_names),
      work_(work),
      photo_slots_(std::max(1u, photo_slots)),
      photos_from_(file_names.size() + 1, 0),
      ready_(file_names.size()) {
    for (std::size_t i = file_names.size(); i-- > 0;) {
        photos_from_[i] = photos_from_[i + 1] + (is_photo(file_names[i], work.reduction) ? 1 : 0);
    }
    workers = static_cast<unsigned>(std::min<std::size_t>(std::max(1u, workers), file_names.size()));
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { this->work(); });
}

NamePipeline::~NamePipeline() {
    stop();
    workers_.clear();
}

void NamePipeline::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_copies_ = true;
    changed_.notify_all();
}

void NamePipeline::finish(const std::function<void()>& wait) {
    stop();
    std::unique_lock lock(mutex_);
    wait_while_drawn(changed_, lock, [this] { return busy_ == 0; }, wait);
}

bool NamePipeline::may_start() const {
    if (paused_ || next_start_ >= ready_.size() || next_start_ >= next_take_ + kLookaheadNames) return false;
    // The name whose turn is next always starts, whatever waits on disk.
    return next_start_ == next_take_ || waiting_bytes_ < kLookaheadDiskBytes;
}

unsigned NamePipeline::photo_cores(std::size_t i) const {
    // Decoding on one core and resampling on another is as far as one
    // photo spreads. Names that turn out not to be found count as photos
    // here: at worst a photo keeps to one core.
    return photos_from_[i] < photo_slots_ ? 2 : 1;
}

void NamePipeline::work() {
    for (;;) {
        std::size_t i = 0;
        bool photo = false;
        {
            std::unique_lock lock(mutex_);
            // Kept until the run ends, past the last name: a rewind may
            // bring names back.
            changed_.wait(lock, [this] { return stopping_ || !redo_.empty() || may_start(); });
            if (stopping_) return;
            if (redo_.empty()) {
                i = next_start_++;
            } else {
                i = redo_.front();
                redo_.pop_front();
            }
            ++busy_;
            // Busy while it waits for a photo slot too: a rewind waits for
            // the names already started.
            photo = is_photo(file_names_[i], work_.reduction);
            if (photo) {
                changed_.wait(lock, [this] { return stopping_ || photos_ < photo_slots_; });
                if (stopping_) {
                    --busy_;
                    lock.unlock();
                    changed_.notify_all();
                    return;
                }
                ++photos_;
            }
        }
        PreparedName prepared = prepare_name(file_names_[i], work_, &stop_copies_, photo ? photo_cores(i) : 1);
        {
            std::lock_guard lock(mutex_);
            --busy_;
            if (photo) --photos_;
            // Out of room while later names, started meanwhile, held room:
            // at its turn, those files may be gone.
            prepared.retry_at_turn = prepared.destination_failure == ErrorKind::no_room && next_start_ > i + 1;
            waiting_bytes_ += prepared.disk_bytes;
            ready_[i] = std::move(prepared);
        }
        changed_.notify_all();
    }
}

PreparedName NamePipeline::take(std::size_t i, const std::function<void()>& wait) {
    std::unique_lock lock(mutex_);
    wait_while_drawn(changed_, lock, [&] { return ready_[i].has_value(); }, wait);
    PreparedName prepared = std::move(*ready_[i]);
    ready_[i].reset();
    // A name done again may lie before names already taken.
    next_take_ = std::max(next_take_, i + 1);
    waiting_bytes_ -= prepared.disk_bytes;
    lock.unlock();
    changed_.notify_all();
    return prepared;
}

void NamePipeline::rewind(std::size_t next, const std::function<void()>& wait) {
    std::vector<std::optional<PreparedName>> dropped;
    {
        std::unique_lock lock(mutex_);
        paused_ = true;
        wait_while_drawn(changed_, lock, [this] { return busy_ == 0; }, wait);
        for (std::size_t i = next; i < std::min(next_start_, ready_.size()); ++i) {
            if (!ready_[i]) continue;
            waiting_bytes_ -= ready_[i]->disk_bytes;
            dropped.push_back(std::move(ready_[i]));
            ready_[i].reset();
        }
        next_start_ = std::min(next_start_, next);
        next_take_ = next;
    }
}

std::vector<PreparedName> NamePipeline::redo(const std::vector<std::size_t>& positions,
                                             const std::function<void()>& wait) {
    std::size_t next = positions.back() + 1;
    {
        std::lock_guard lock(mutex_);
        next = std::max(next, next_take_);
    }
    rewind(next, wait);
    {
        std::lock_guard lock(mutex_);
        redo_.assign(positions.begin(), positions.end());
    }
    changed_.notify_all();
    std::vector<PreparedName> prepared;
    for (const std::size_t i : positions) prepared.push_back(take(i, wait));
    resume();
    return prepared;
}

std::vector<PreparedName> NamePipeline::prepare_again(const std::vector<std::size_t>& positions,
                                                      const std::function<void()>& wait) {
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = next_take_; i < std::min(next_start_, ready_.size()); ++i) {
            if (!ready_[i] || !ready_[i]->network_failure) continue;
            waiting_bytes_ -= ready_[i]->disk_bytes;
            ready_[i].reset();
            redo_.push_back(i);
        }
        redo_.insert(redo_.begin(), positions.begin(), positions.end());
    }
    changed_.notify_all();
    std::vector<PreparedName> prepared;
    for (const std::size_t i : positions) prepared.push_back(take(i, wait));
    return prepared;
}

void NamePipeline::resume() {
    {
        std::lock_guard lock(mutex_);
        paused_ = false;
    }
    changed_.notify_all();
}

}  // namespace orvanta

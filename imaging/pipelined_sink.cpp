#include "imaging/pipelined_sink.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "files/usable_cores.h"

namespace orvanta {

namespace {

// The cores a helper may use stay as they were when it started: looked at
// as the module loads, before the helper is locked down and can read
// nothing of the system.
const bool kSeveralCores = usable_cores() > 1;

constexpr int kRowsPerBatch = 16;
// Two rows of blocks of a 4:2:0 photo: 32 luma rows and 16 of each chroma plane.
constexpr std::size_t kPlaneRowsPerBatch = 64;
constexpr std::size_t kBatchesInFlight = 4;
// Room for a decoded plane row past the plane's width: a decoder writes
// whole blocks.
constexpr std::size_t kPlaneRowSlack = 64;

}  // namespace

PipelinedSink::PipelinedSink(RowSink& target) : target_(target) {}

bool PipelinedSink::spreads() { return kSeveralCores; }

PipelinedSink::~PipelinedSink() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
}

void PipelinedSink::begin(const ImageHeader& header) {
    target_.begin(header);
    row_bytes_ = static_cast<std::size_t>(header.width) * header.components;
    current_ = new_batch();
    start_worker();
}

void PipelinedSink::begin_planes(const ImageHeader& header, const PlaneLayout& layout) {
    target_.begin_planes(header, layout);
    int widest = 0;
    for (int c = 0; c < layout.count; ++c) {
        plane_widths_[c] = layout.width[c];
        widest = std::max(widest, layout.width[c]);
    }
    // A batch is handed over once full and with no row still being decoded
    // into it: a full batch, and every plane's rows of a row of blocks.
    batch_room_ = (kPlaneRowsPerBatch + static_cast<std::size_t>(layout.count) * kPlaneRowsAhead) *
                  (static_cast<std::size_t>(widest) + kPlaneRowSlack);
    current_ = new_batch();
    start_worker();
}

PipelinedSink::Batch PipelinedSink::new_batch() const {
    Batch batch;
    batch.capacity = row_bytes_ > 0 ? row_bytes_ * kRowsPerBatch : batch_room_;
    batch.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(batch.capacity);
    return batch;
}

void PipelinedSink::start_worker() {
    threaded_ = spreads();
    if (threaded_) worker_ = std::jthread([this] { work(); });
}

std::uint8_t* PipelinedSink::plane_row_space(int plane, int ahead) {
    if (!threaded_) return target_.plane_row_space(plane, ahead);
    const std::size_t at = current_.size;
    const std::size_t room = static_cast<std::size_t>(plane_widths_[plane]) + kPlaneRowSlack;
    if (at + room > current_.capacity) return nullptr;
    current_.size = at + room;
    ++rows_in_space_;
    return current_.bytes.get() + at;
}

void PipelinedSink::plane_row(int plane, const std::uint8_t* samples) {
    if (!threaded_) return target_.plane_row(plane, samples);
    const std::uint8_t* batch = current_.bytes.get();
    if (samples >= batch && samples < batch + current_.size) {
        current_.plane_rows.emplace_back(plane, static_cast<std::size_t>(samples - batch));
        --rows_in_space_;
    } else {
        // Decoded elsewhere: copied in, where a batch always has room for
        // the rows still to come of its row of blocks.
        const std::size_t width = static_cast<std::size_t>(plane_widths_[plane]);
        if (current_.size + width > current_.capacity) throw std::logic_error("plane row past its batch");
        current_.plane_rows.emplace_back(plane, current_.size);
        std::memcpy(current_.bytes.get() + current_.size, samples, width);
        current_.size += width;
    }
    if (current_.plane_rows.size() >= kPlaneRowsPerBatch && rows_in_space_ == 0) submit_current();
}

std::uint8_t* PipelinedSink::next_row_space() {
    return threaded_ ? current_.bytes.get() + row_bytes_ * current_.rows : target_.next_row_space();
}

void PipelinedSink::row(const std::uint8_t* pixels) {
    if (!threaded_) return target_.row(pixels);
    std::uint8_t* space = next_row_space();
    if (pixels != space) std::memcpy(space, pixels, row_bytes_);
    if (++current_.rows == kRowsPerBatch) submit_current();
}

void PipelinedSink::deliver(const Batch& batch) {
    for (int i = 0; i < batch.rows; ++i) target_.row(batch.bytes.get() + row_bytes_ * i);
    for (const auto& [plane, offset] : batch.plane_rows) target_.plane_row(plane, batch.bytes.get() + offset);
}

void PipelinedSink::submit_current() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return filled_.size() < kBatchesInFlight || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    filled_.push_back(std::move(current_));
    if (spare_.empty()) {
        current_ = new_batch();
    } else {
        current_ = std::move(spare_.back());
        spare_.pop_back();
        current_.rows = 0;
        current_.size = 0;
        current_.plane_rows.clear();
    }
    lock.unlock();
    changed_.notify_all();
}

void PipelinedSink::finish() {
    if (!threaded_) return;
    if (current_.rows > 0 || !current_.plane_rows.empty()) submit_current();
    std::unique_lock lock(mutex_);
    closing_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return filled_.empty() || failure_; });
    lock.unlock();
    worker_.join();
    if (failure_) std::rethrow_exception(failure_);
}

void PipelinedSink::work() {
    for (;;) {
        Batch batch;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !filled_.empty() || closing_; });
            if (filled_.empty()) return;
            batch = std::move(filled_.front());
            filled_.pop_front();
        }
        try {
            deliver(batch);
        } catch (...) {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            filled_.clear();
        }
        {
            std::lock_guard lock(mutex_);
            spare_.push_back(std::move(batch));
        }
        changed_.notify_all();
        if (failure_) return;
    }
}

}  // namespace orvanta

#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/decoder.h"

namespace orvanta {

// Hands decoded rows (or a JPEG's plane rows) to another sink on a second
// core, in batches, so that decoding and resampling one photo run at the
// same time. Rows arrive at the target in order. On a single core it passes
// rows straight through.
class PipelinedSink : public RowSink {
public:
    explicit PipelinedSink(RowSink& target);
    ~PipelinedSink() override;

    // Whether rows go to another core, or straight through on this one.
    static bool spreads();

    void begin(const ImageHeader& header) override;
    std::uint8_t* next_row_space() override;
    void row(const std::uint8_t* pixels) override;
    bool takes_planes(const ImageHeader& header) override { return target_.takes_planes(header); }
    void begin_planes(const ImageHeader& header, const PlaneLayout& layout) override;
    // Rows handed to another core are decoded straight into the batch that
    // carries them there; on one core they go straight where the target
    // keeps them.
    std::uint8_t* plane_row_space(int plane, int ahead) override;
    void plane_row(int plane, const std::uint8_t* samples) override;
    // Waits until the target has every row; rethrows what it threw.
    void finish();

private:
    struct Batch {
        // Rows are decoded into it: not cleared first.
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t capacity = 0;
        std::size_t size = 0;  // with plane rows; whole rows fill it in place
        int rows = 0;
        // For plane rows: each row's plane and where it starts in bytes.
        std::vector<std::pair<int, std::size_t>> plane_rows;
    };
    Batch new_batch() const;
    void start_worker();
    void submit_current();
    void deliver(const Batch& batch);
    void work();

    RowSink& target_;
    bool threaded_ = false;
    std::size_t row_bytes_ = 0;
    int plane_widths_[3] = {};  // with planes; row_bytes_ is 0 then
    std::size_t batch_room_ = 0;  // what a batch of plane rows may come to
    int rows_in_space_ = 0;       // rows decoded into the current batch, not yet delivered
    Batch current_;
    std::deque<Batch> filled_;
    std::vector<Batch> spare_;
    bool closing_ = false;
    std::exception_ptr failure_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::jthread worker_;  // last: joined before the rest goes
};

}  // namespace orvanta

#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/helper_process.h"
#include "files/pending_file.h"
#include "run/reduction.h"

namespace orvanta {

// The helper processes that reduce photos for the program, one per worker
// at a time, started as needed and kept for the next photo. A helper that
// crashes, or passes the deadline on one photo (it is then ended), fails
// that photo's name with a description; the next photo gets a new helper.
class ImagingHelpers {
public:
    // Longer than any sound photo takes, on any machine the program suits.
    static constexpr std::chrono::seconds kDeadline{120};

    explicit ImagingHelpers(std::string helper_path) : helper_path_(std::move(helper_path)) {}
    ImagingHelpers(const ImagingHelpers&) = delete;
    ImagingHelpers& operator=(const ImagingHelpers&) = delete;
    ~ImagingHelpers();

    // Reduces one photo in a helper into a file prepared beside its
    // dest_path; throws FileError describing a failure. Safe to call from
    // many threads. The helper opens no file: it is handed the source, open
    // or read ahead into shared memory, and hands back the reduced photo in
    // memory, written here.
    PreparedFile reduce(const PhotoJob& job, const ReductionSettings& reduction, unsigned cores);
    // Ends the helpers now at work; their photos fail.
    void end_busy();
    // Ends the helpers that wait for a photo, all at once, giving back the
    // memory they keep between photos (up to 256 MiB each on Windows): once
    // a run is over, no photo may come for hours. The next run starts them
    // again while it scans its source.
    void end_idle();
    // Starts helpers until count wait for photos, all at once and off the
    // calling thread, so that the first photos do not wait for a helper to
    // start one after another; a photo takes the first one up. One that
    // cannot start is left to the photo that would have used it, which
    // then fails with the reason.
    void start(unsigned count);

private:
    struct Helper {
        explicit Helper(const std::string& path) : process(path) {}
        HelperProcess process;
        bool ended = false;  // by end_busy
    };
    // A kept helper that is still alive, the first of those being started
    // once it is up, or none.
    std::unique_ptr<Helper> take_idle();

    std::string helper_path_;
    std::mutex mutex_;
    std::condition_variable helper_up_;
    std::vector<std::unique_ptr<Helper>> idle_;
    std::vector<Helper*> busy_;
    unsigned starting_ = 0;
    // Last, so that they are joined before what they fill goes.
    std::vector<std::jthread> starters_;
};

}  // namespace orvanta

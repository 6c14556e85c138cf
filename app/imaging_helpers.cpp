#include "app/imaging_helpers.h"

#include <algorithm>

#include "app/app_messages.h"
#include "files/file_error.h"
#include "files/message_channel.h"
#include "files/shared_bytes.h"
#include "files/source_file.h"
#include "files/system_errors.h"
#include "imaging/api/helper_protocol.h"
#include "imaging/api/image_failures.h"
#include "imaging/api/module_api.h"

namespace orvanta {

namespace {

// The reduced photo a helper gave back in memory, written beside dest_path
// by this process: a helper opens no file.
PreparedFile write_reduced(UniqueHandle block, std::uint32_t size, const std::string& dest_path) {
    const std::optional<SharedBytes> reduced = SharedBytes::map_given(std::move(block), size);
    if (!reduced) throw FileError(app_messages::helper_answer_unreadable());
    PendingFile out(dest_path);
    out.write_all(reduced->bytes().data(), reduced->bytes().size());
    return out.finish(std::nullopt);
}

}  // namespace

// An idle helper waits for a request: nothing is lost by ending it.
ImagingHelpers::~ImagingHelpers() { end_idle(); }

std::unique_ptr<ImagingHelpers::Helper> ImagingHelpers::take_idle() {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (!idle_.empty()) {
            std::unique_ptr<Helper> helper = std::move(idle_.back());
            idle_.pop_back();
            // One that died while it waited (killed, say) is replaced, not
            // used: its photo would fail for nothing of its own.
            if (helper->process.running()) return helper;
        }
        if (starting_ == 0) return nullptr;
        helper_up_.wait(lock);
    }
}

PreparedFile ImagingHelpers::reduce(const PhotoJob& job, const ReductionSettings& reduction, unsigned cores) {
    HelperRequest asked{reduction.resize_mode, static_cast<std::uint32_t>(kReductionQuality), job.src_path,
                        reduction.resize_value_str, cores};
    asked.source_in_memory = job.fetched != nullptr;
    asked.source_size = job.fetched != nullptr ? static_cast<std::uint32_t>(job.fetched->bytes().size()) : 0;
    const std::vector<std::uint8_t> request = encode_request(asked);
    // A helper opens no file: the source is opened here and handed over,
    // or the block it was read into, for reading alone.
    std::optional<SourceFile> opened;
    UniqueHandle block;
    if (job.fetched != nullptr) {
        block = job.fetched->reading_handle();
        if (!block) throw FileError(FileOperation::read_source, job.src_path, last_system_error());
    } else {
        opened.emplace(job.src_path);
        opened->refuse_same_file(job.dest_path);
    }
    const NativeHandle given = job.fetched != nullptr ? block.get() : opened->handle();
    const auto set_busy = [this](Helper* helper, bool busy) {
        std::lock_guard lock(mutex_);
        if (busy) {
            busy_.push_back(helper);
        } else {
            busy_.erase(std::find(busy_.begin(), busy_.end(), helper));
        }
    };
    std::unique_ptr<Helper> helper = take_idle();
    const bool reused = helper != nullptr;
    if (!helper) helper = std::make_unique<Helper>(helper_path_);
    set_busy(helper.get(), true);
    // A kept helper that is gone before it took the request is replaced.
    if (!send_message(helper->process.channel(), request, given) && reused) {
        set_busy(helper.get(), false);
        helper = std::make_unique<Helper>(helper_path_);
        set_busy(helper.get(), true);
        send_message(helper->process.channel(), request, given);
    }

    bool timed_out = false;
    std::optional<ChannelMessage> reply =
        receive_message(helper->process.channel(), std::chrono::milliseconds(kDeadline), &timed_out);
    set_busy(helper.get(), false);
    if (!reply) {
        if (timed_out) throw FileError(app_messages::helper_deadline(kDeadline.count()));
        throw FileError(helper->process.describe_end(helper->ended));
    }
    const std::optional<HelperAnswer> answer = decode_answer(reply->bytes);
    {
        std::lock_guard lock(mutex_);
        // One ended just as it answered, or that answered what cannot be
        // read, is not kept.
        if (!helper->ended && answer) idle_.push_back(std::move(helper));
    }
    if (!answer) throw FileError(app_messages::helper_answer_unreadable());
    if (answer->failure) throw FileError(*answer->failure, describe_failure(*answer->failure));
    return write_reduced(std::move(reply->file), answer->output_size, job.dest_path);
}

void ImagingHelpers::start(unsigned count) {
    std::lock_guard lock(mutex_);
    for (std::size_t have = idle_.size() + starting_; have < count; ++have) {
        starters_.emplace_back([this] {
            std::unique_ptr<Helper> helper;
            try {
                helper = std::make_unique<Helper>(helper_path_);
            } catch (const FileError&) {
                // Said again, with the photo, when that photo's helper is
                // started.
            }
            std::lock_guard lock(mutex_);
            --starting_;
            // A photo waiting takes this one; once none is left to come, the
            // photos still waiting start their own.
            const bool up = helper != nullptr;
            if (up) idle_.push_back(std::move(helper));
            if (starting_ == 0) {
                helper_up_.notify_all();
            } else if (up) {
                helper_up_.notify_one();
            }
        });
        // Counted once its thread runs, which takes the lock after this.
        ++starting_;
    }
}

void ImagingHelpers::end_idle() {
    // Ended here, after the lock: a helper's end waits for its process.
    std::vector<std::unique_ptr<Helper>> ending;
    std::vector<std::jthread> started;
    {
        std::lock_guard lock(mutex_);
        started.swap(starters_);
    }
    // Those still being started are waited for (joined), and ended too.
    started.clear();
    {
        std::lock_guard lock(mutex_);
        ending.swap(idle_);
    }
    // All told to end at once, then waited for: none waits for another.
    for (const std::unique_ptr<Helper>& helper : ending) helper->process.kill();
}

void ImagingHelpers::end_busy() {
    std::lock_guard lock(mutex_);
    for (Helper* helper : busy_) {
        helper->ended = true;
        helper->process.kill();
    }
}

}  // namespace orvanta

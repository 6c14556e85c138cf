#include "run/source_index.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "files/paths.h"
#include "files/requests_under_way.h"
#include "files/usable_cores.h"
#include "run/drawn_wait.h"
#include "run/run_waits.h"

namespace orvanta {

namespace {

// Listings kept in flight on a network or FUSE file system.
constexpr unsigned kRemoteListingsInFlight = 16;

using Clock = std::chrono::steady_clock;

// What one listing of a folder found, kept until its names are indexed.
struct FolderRecord {
    enum class State { waiting, claimed, listed };
    State state = State::waiting;
    int error = 0;  // the system's, when the listing failed
    Clock::time_point failed_at{};
    std::string names;                      // the candidates' names, end to end
    std::vector<std::uint16_t> lengths;     // each name's length, in listing order
    std::vector<std::uint32_t> subfolders;  // folder numbers, in listing order
};

// What one thread reuses from folder to folder.
struct ListingTools {
    std::unique_ptr<FolderReader> reader;
    FolderEntries entries;
};

// Lists the folders of a tree ahead of the walk, on threads of its own,
// held by them: a share may hold a listing for minutes, and the scan may
// end without it. Listing is most of a scan's time, and folders list
// independently: the walker lists in the walk's own order, so that the
// scan finds each folder listed as it comes to it; the helpers list what
// the walker has not reached. On a local disk one helper lists from the
// other end of the tree, on the second core. On a remote file system, where
// a listing mostly waits for answers, many helpers list folders in the
// order they are found, so that many requests are in flight.
class TreeListing {
public:
    TreeListing(const std::string& root, MakeFolderReader make_reader, bool remote)
        : make_reader_(std::move(make_reader)), breadth_first_(remote) {
        folders_.assign(1, root);
        records_.resize(1);
    }

    unsigned helper_count() const {
        if (breadth_first_) return kRemoteListingsInFlight - 1;
        return usable_cores() > 1 ? 1 : 0;
    }

    // The walker: lists in the walk's order, a folder the helper has in
    // hand waited for.
    void walk() {
        ListingTools tools{make_reader_(), {}};
        std::vector<std::uint32_t> pending{0};
        while (!pending.empty()) {
            const std::uint32_t folder = pending.back();
            pending.pop_back();
            std::unique_lock lock(mutex_);
            if (done_) break;
            FolderRecord& record = records_[folder];
            std::vector<std::uint32_t> subfolders;
            if (record.state == FolderRecord::State::waiting) {
                record.state = FolderRecord::State::claimed;
                lock.unlock();
                subfolders = list_into(folder, tools, /*from_front=*/false);
            } else {
                // What the scan has taken already, the helpers list.
                listed_.wait(lock, [&] { return done_ || record.state == FolderRecord::State::listed; });
                if (done_) break;
                subfolders = record.subfolders;
            }
            pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
        }
        leave();
    }

    void help() {
        ListingTools tools{make_reader_(), {}};
        for (;;) {
            std::uint32_t folder = 0;
            {
                std::unique_lock lock(mutex_);
                work_ready_.wait(lock, [this] { return !pending_.empty() || done_; });
                if (done_) break;
                folder = pending_.front();
                pending_.pop_front();
                if (records_[folder].state != FolderRecord::State::waiting) continue;
                records_[folder].state = FolderRecord::State::claimed;
            }
            list_into(folder, tools, /*from_front=*/!breadth_first_);
        }
        leave();
    }

    // Waits for the folder's listing and takes what it found (false when
    // the wait ended without it).
    bool take_listed(std::uint32_t folder, FolderRecord& into, const KeepWaiting& keep_waiting) {
        std::unique_lock lock(mutex_);
        FolderRecord& record = records_[folder];
        if (!wait_while_drawn(lock, [&] { return record.state == FolderRecord::State::listed; },
                              keep_waiting)) {
            return false;
        }
        into.error = record.error;
        into.failed_at = record.failed_at;
        into.names = std::move(record.names);
        into.lengths = std::move(record.lengths);
        into.subfolders = std::move(record.subfolders);
        // Its names are indexed at once: freed now, to keep the scan's peak low.
        record.names = {};
        record.lengths = {};
        record.subfolders = {};
        return true;
    }

    // Lists again, on the helpers, every folder whose listing failed for
    // the network, the folder the walk stands at first.
    template <typename FailedForTheNetwork>
    void list_again(std::uint32_t first, FailedForTheNetwork failed_for_the_network) {
        {
            std::lock_guard lock(mutex_);
            for (std::uint32_t folder = 0; folder < records_.size(); ++folder) {
                FolderRecord& record = records_[folder];
                if (folder == first || record.state != FolderRecord::State::listed || record.error == 0 ||
                    !failed_for_the_network(record.error)) {
                    continue;
                }
                record.state = FolderRecord::State::waiting;
                pending_.push_front(folder);
            }
            records_[first].state = FolderRecord::State::waiting;
            pending_.push_front(first);
        }
        work_ready_.notify_all();
    }

    std::string path_of(std::uint32_t folder) {
        std::lock_guard lock(mutex_);
        return folders_[folder];
    }

    // The folders found, for the index, once every thread has left.
    std::vector<std::string> take_folders() {
        std::lock_guard lock(mutex_);
        return std::move(folders_);
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        work_ready_.notify_all();
        listed_.notify_all();
        ring_bell();
    }

    bool wait_until_left(unsigned threads, const KeepWaiting& keep_waiting) {
        std::unique_lock lock(mutex_);
        return wait_while_drawn(lock, [&] { return left_ == threads; }, keep_waiting);
    }

private:
    void leave() {
        {
            std::lock_guard lock(mutex_);
            ++left_;
        }
        listed_.notify_all();
        ring_bell();
    }

    // Lists a claimed folder into its record and offers its sub-folders to
    // the helpers: the walker adds them at the back, a helper on a local
    // disk at the front, so each works through its own end of the tree.
    // Returns the sub-folders' numbers.
    std::vector<std::uint32_t> list_into(std::uint32_t folder, ListingTools& tools, bool from_front) {
        std::string path;
        {
            std::lock_guard lock(mutex_);
            path = folders_[folder];
        }
        FolderEntries& entries = tools.entries;
        entries.subfolders.clear();
        const int error = tools.reader->read(path, folder == 0, entries);
        if (error != 0) {
            // A folder not listed whole contributes nothing.
            entries.names.clear();
            entries.lengths.clear();
            entries.subfolders.clear();
        }
        // Kept here: once the record is listed, the scan may take it, its
        // sub-folders with it, before this thread looks at it again.
        std::vector<std::uint32_t> numbers;
        {
            std::lock_guard lock(mutex_);
            FolderRecord& record = records_[folder];
            record.error = error;
            if (error != 0) record.failed_at = Clock::now();
            record.names = std::move(entries.names);
            record.lengths = std::move(entries.lengths);
            for (const std::string& sub : entries.subfolders) {
                const auto number = static_cast<std::uint32_t>(folders_.size());
                numbers.push_back(number);
                folders_.push_back(join_path(path, sub));
                records_.emplace_back();
                if (from_front) {
                    pending_.push_front(number);
                } else {
                    pending_.push_back(number);
                }
            }
            record.subfolders = numbers;
            record.state = FolderRecord::State::listed;
        }
        entries.names.clear();
        entries.lengths.clear();
        listed_.notify_all();
        ring_bell();
        work_ready_.notify_all();
        return numbers;
    }

    const MakeFolderReader make_reader_;
    const bool breadth_first_;
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable listed_;
    std::vector<std::string> folders_;
    std::deque<FolderRecord> records_;   // a deque: records stay put while it grows
    std::deque<std::uint32_t> pending_;  // folders the helpers may take, from the front
    bool done_ = false;
    unsigned left_ = 0;  // threads that have ended their work
};

const KeepWaiting kAlwaysWait = wait_for_the_bell;

}  // namespace

std::optional<std::string> SourceIndex::find(std::string_view name) const {
    const std::optional<std::uint32_t> folder = names_.find(name);
    if (!folder) return std::nullopt;
    return join_path(folders_[*folder], name);
}

SourceIndex scan_source_directory(const std::string& src_dir, const FileSystemFacts& source, RunWaits& waits) {
    return scan_folder_tree(src_dir, source, make_system_folder_reader, &waits);
}

SourceIndex scan_source_directory(const std::string& src_dir) {
    return scan_folder_tree(src_dir, examine_file_system(src_dir), make_system_folder_reader);
}

SourceIndex scan_folder_tree(const std::string& src_dir, bool remote, const MakeFolderReader& make_reader) {
    FileSystemFacts source;
    source.remote = remote;
    return scan_folder_tree(src_dir, source, make_reader);
}

SourceIndex scan_folder_tree(const std::string& src_dir, const FileSystemFacts& source,
                             const MakeFolderReader& make_reader, RunWaits* waits) {
    SourceIndex index;
    index.remote_ = source.remote;
    const KeepWaiting keep_waiting = waits != nullptr ? waits->keep_waiting_callback() : kAlwaysWait;
    const auto listing = std::make_shared<TreeListing>(src_dir, make_reader, source.remote);
    std::vector<std::thread> threads;
    threads.emplace_back(for_this_owner([listing] { listing->walk(); }));
    for (unsigned i = 0; i < listing->helper_count(); ++i) {
        threads.emplace_back(for_this_owner([listing] { listing->help(); }));
    }
    const auto for_the_network = [&source](int error) { return source.kind_of(error) == ErrorKind::network; };

    // Pre-order: a folder's files, then each sub-folder with everything below
    // it, in listing order. An explicit stack, so no depth of tree can
    // overflow the call stack.
    bool whole = true;
    std::vector<std::uint32_t> pending{0};
    std::unordered_map<std::uint32_t, int> answered_at_once;  // by folder, after its listing failed
    FolderRecord record;
    while (whole && !pending.empty()) {
        const std::uint32_t folder = pending.back();
        pending.pop_back();
        whole = listing->take_listed(folder, record, keep_waiting);
        // A share that went away is waited for, its folder listed again,
        // and with it every other that met the outage.
        while (whole && record.error != 0 && waits != nullptr && for_the_network(record.error)) {
            const RunWaits::ShareAnswer answer =
                waits->wait_for_share(listing->path_of(folder), source, record.failed_at);
            if (answer == RunWaits::ShareAnswer::not_waited) {
                whole = false;
            } else if (answer == RunWaits::ShareAnswer::at_once && ++answered_at_once[folder] == 2) {
                break;  // its own failure: left out
            } else {
                listing->list_again(folder, for_the_network);
                whole = listing->take_listed(folder, record, keep_waiting);
            }
        }
        // Where the user would not wait, every name is a cancelled row, and
        // the rest needs no listing.
        if (!whole) break;
        if (record.error == 0 && waits != nullptr && source.remote) waits->answered();
        std::size_t offset = 0;
        for (const std::uint16_t length : record.lengths) {
            index.names_.insert_if_absent(std::string_view(record.names).substr(offset, length), folder);
            offset += length;
        }
        pending.insert(pending.end(), record.subfolders.rbegin(), record.subfolders.rend());
    }
    listing->stop();
    if (listing->wait_until_left(static_cast<unsigned>(threads.size()), whole ? keep_waiting : KeepWaiting([](BellCount) {
        return false;
    }))) {
        for (std::thread& thread : threads) thread.join();
    } else {
        for (std::thread& thread : threads) thread.detach();
    }
    index.folders_ = listing->take_folders();
    return index;
}

}  // namespace orvanta

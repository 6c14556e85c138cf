#include "run/source_index.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "files/file_system_facts.h"
#include "files/paths.h"
#include "run/share_waits.h"

namespace orvanta {

namespace {

// Listings kept in flight on a network or FUSE file system.
constexpr unsigned kRemoteListingsInFlight = 16;

// What one listing of a folder found, kept until its names are indexed.
struct FolderRecord {
    enum class State { waiting, claimed, listed };
    State state = State::waiting;
    int error = 0;  // the system's, when the listing failed
    std::string names;                      // the candidates' names, end to end
    std::vector<std::uint16_t> lengths;     // each name's length, in listing order
    std::vector<std::uint32_t> subfolders;  // folder numbers, in listing order
};

// What one thread reuses from folder to folder.
struct ListingTools {
    std::unique_ptr<FolderReader> reader;
    FolderEntries entries;
};

// Lists the folders of a tree ahead of the walk. Listing is most of a
// scan's time, and folders list independently: the scan's own thread walks
// the tree in order from its start, listing and indexing, while helpers
// list and leave records for it. On a local disk one helper lists from the
// end of the walk towards the middle, on the second core. On a remote file
// system, where a listing mostly waits for answers, many helpers list
// folders in the order they are found, so that many requests are in flight.
class TreeLister {
public:
    TreeLister(const std::string& root, std::vector<std::string>& folders, const MakeFolderReader& make_reader)
        : folders_(folders), make_reader_(make_reader) {
        main_tools_.reader = make_reader_();
        folders_.assign(1, root);
        records_.resize(1);
    }

    ~TreeLister() { finish(); }

    void start_helpers(bool remote) {
        breadth_first_ = remote;
        const unsigned count = remote ? kRemoteListingsInFlight : std::thread::hardware_concurrency() > 1 ? 1 : 0;
        for (unsigned i = 0; i < count; ++i) helpers_.emplace_back([this] { help(); });
    }

    // Lists the folder here again, after its listing failed.
    FolderRecord& list_again(std::uint32_t folder) {
        list_into(folder, main_tools_, /*from_front=*/false);
        return records_[folder];
    }

    std::string path_of(std::uint32_t folder) {
        std::lock_guard lock(mutex_);
        return folders_[folder];
    }

    // Returns the folder's record once it is listed, listing it here unless
    // the helper has it in hand.
    FolderRecord& listed(std::uint32_t folder) {
        std::unique_lock lock(mutex_);
        FolderRecord& record = records_[folder];
        if (record.state == FolderRecord::State::waiting) {
            record.state = FolderRecord::State::claimed;
            lock.unlock();
            list_into(folder, main_tools_, /*from_front=*/false);
            return record;
        }
        listed_.wait(lock, [&] { return record.state == FolderRecord::State::listed; });
        return record;
    }

private:
    void finish() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        work_ready_.notify_all();
        helpers_.clear();
    }

    void help() {
        ListingTools tools{make_reader_(), {}};
        for (;;) {
            std::uint32_t folder = 0;
            {
                std::unique_lock lock(mutex_);
                work_ready_.wait(lock, [this] { return !pending_.empty() || done_; });
                if (done_) return;
                folder = pending_.front();
                pending_.pop_front();
                if (records_[folder].state != FolderRecord::State::waiting) continue;
                records_[folder].state = FolderRecord::State::claimed;
            }
            list_into(folder, tools, /*from_front=*/!breadth_first_);
        }
    }

    // Lists a claimed folder into its record and offers its sub-folders to
    // the helper: the scan's thread adds them at the back, the helper at the
    // front, so each works through its own end of the tree.
    void list_into(std::uint32_t folder, ListingTools& tools, bool from_front) {
        std::string path;
        FolderRecord* record = nullptr;
        {
            std::lock_guard lock(mutex_);
            path = folders_[folder];
            record = &records_[folder];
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
        record->error = error;
        record->names = std::move(entries.names);
        record->lengths = std::move(entries.lengths);
        entries.names.clear();
        entries.lengths.clear();

        {
            std::lock_guard lock(mutex_);
            for (const std::string& sub : entries.subfolders) {
                const auto number = static_cast<std::uint32_t>(folders_.size());
                record->subfolders.push_back(number);
                folders_.push_back(join_path(path, sub));
                records_.emplace_back();
                if (from_front) {
                    pending_.push_front(number);
                } else {
                    pending_.push_back(number);
                }
            }
            record->state = FolderRecord::State::listed;
        }
        listed_.notify_all();
        work_ready_.notify_all();
    }

    std::vector<std::string>& folders_;
    const MakeFolderReader& make_reader_;
    std::deque<FolderRecord> records_;  // a deque: records stay put while it grows
    std::deque<std::uint32_t> pending_;  // folders the helper may take, from the front
    bool done_ = false;
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable listed_;
    bool breadth_first_ = false;
    ListingTools main_tools_;
    std::vector<std::jthread> helpers_;  // joined by finish, before the rest goes
};

}  // namespace

std::optional<std::string> SourceIndex::find(std::string_view name) const {
    const std::optional<std::uint32_t> folder = names_.find(name);
    if (!folder) return std::nullopt;
    return join_path(folders_[*folder], name);
}

SourceIndex scan_source_directory(const std::string& src_dir, ShareWaits* share_waits) {
    return scan_folder_tree(src_dir, on_remote_file_system(src_dir), make_system_folder_reader, share_waits);
}

SourceIndex scan_folder_tree(const std::string& src_dir, bool remote, const MakeFolderReader& make_reader,
                             ShareWaits* share_waits) {
    SourceIndex index;
    index.remote_ = remote;
    TreeLister lister(src_dir, index.folders_, make_reader);
    lister.start_helpers(index.remote_);

    // Pre-order: a folder's files, then each sub-folder with everything below
    // it, in listing order. An explicit stack, so no depth of tree can
    // overflow the call stack.
    // What a share's client says when its share has gone.
    FileSystemFacts source = remote ? examine_file_system(src_dir) : FileSystemFacts{};
    source.remote = remote;
    std::vector<std::uint32_t> pending{0};
    while (!pending.empty()) {
        const std::uint32_t folder = pending.back();
        pending.pop_back();
        FolderRecord* listed = &lister.listed(folder);
        // A share that went away is waited for, its folder listed again.
        bool cancelled = false;
        while (listed->error != 0 && share_waits != nullptr && source.kind_of(listed->error) == ErrorKind::network) {
            const std::string path = lister.path_of(folder);
            const ShareWaits::End end = share_waits->wait(path);
            if (end == ShareWaits::End::retry) {
                listed = &lister.list_again(folder);
                continue;
            }
            cancelled = end == ShareWaits::End::cancelled;
            const FileError failure(FileOperation::read_source, path, listed->error);
            if (!index.unlisted_) index.unlisted_ = share_waits->gone_failure(*failure.failure());
            break;
        }
        // Every name will be a cancelled row: the rest need no listing.
        if (cancelled) break;
        if (listed->error == 0 && share_waits != nullptr && remote) share_waits->answered();
        FolderRecord& record = *listed;
        std::size_t offset = 0;
        for (const std::uint16_t length : record.lengths) {
            index.names_.insert_if_absent(std::string_view(record.names).substr(offset, length), folder);
            offset += length;
        }
        pending.insert(pending.end(), record.subfolders.rbegin(), record.subfolders.rend());
        // Its names are indexed: free them now, to keep the scan's peak low.
        record.names = {};
        record.lengths = {};
        record.subfolders = {};
    }
    return index;
}

}  // namespace orvanta

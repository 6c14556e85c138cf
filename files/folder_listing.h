#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace orvanta {

// What a folder entry is for the walk.
enum class EntryKind {
    candidate,       // anything but a folder: files, links to files, broken links, pipes...
    folder,          // a real folder, to be walked
    link_to_folder,  // a link that leads to a folder: neither walked nor a candidate
};

// Lists folders straight from the system into one reused buffer.
class FolderLister {
public:
    FolderLister();

    // Calls visit(name, kind) for each entry of the folder except . and ..,
    // in the order the file system gives them; a folder that cannot be
    // opened has none. A link is followed only for the starting folder.
    template <typename Visit>
    void list(const std::string& path, bool follow_link, Visit&& visit);

private:
#ifdef _WIN32
    // Starts the search and reads its first entry into name_ and kind_;
    // none when the folder cannot be listed. The system fetches entries in
    // large batches behind it.
    void* open_folder(const std::string& path, bool follow_link);
    // The next entry; false at the end or on an error.
    bool read_batch(void* search);
    static void close_folder(void* search);
    void take_entry();

    std::unique_ptr<char[]> buffer_;  // the system's record of the entry
    std::string name_;                // its name in UTF-8
    EntryKind kind_ = EntryKind::candidate;
#else
    int open_folder(const std::string& path, bool follow_link) const;
    // Fills the buffer with the next batch of entries; 0 at the end or on an
    // error that asking again does not mend.
    long read_batch(int fd);
    static EntryKind kind_of(int dir_fd, const char* name, unsigned char type);

    std::unique_ptr<char[]> buffer_;
#endif
};

}  // namespace orvanta

#ifdef _WIN32
#include "files/folder_listing_windows.h"
#else
#include "files/folder_listing_posix.h"
#endif

#pragma once

#include <functional>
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
    using Visit = std::function<void(std::string_view name, EntryKind kind)>;

    FolderLister();
    FolderLister(const FolderLister&) = delete;
    FolderLister& operator=(const FolderLister&) = delete;
    ~FolderLister();

    // Calls visit(name, kind) for each entry of the folder except . and ..,
    // in the order the file system gives them; a folder that cannot be
    // opened has none. A link is followed only for the starting folder.
    // Returns 0 when the whole folder was listed, otherwise the system's
    // error code of what failed (the entries visited until then are only
    // part of the folder).
    int list(const std::string& path, bool follow_link, const Visit& visit);

private:
    struct Buffer;  // each system's own
    std::unique_ptr<Buffer> buffer_;
};

}  // namespace orvanta

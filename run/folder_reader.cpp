#include "run/folder_reader.h"

namespace orvanta {

namespace {

// The system's listing, straight into the scan's entries.
class SystemFolderReader : public FolderReader {
public:
    int read(const std::string& path, bool follow_link, FolderEntries& into) override {
        return lister_.list(path, follow_link, [&into](std::string_view name, EntryKind kind) { into.add(name, kind); });
    }

private:
    FolderLister lister_;
};

}  // namespace

std::unique_ptr<FolderReader> make_system_folder_reader() { return std::make_unique<SystemFolderReader>(); }

}  // namespace orvanta

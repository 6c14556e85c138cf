#pragma once

namespace orvanta {

template <typename Visit>
void FolderLister::list(const std::string& path, bool follow_link, Visit&& visit) {
    struct Search {
        void* handle;
        ~Search() {
            if (handle != nullptr) close_folder(handle);
        }
    };
    const Search search{open_folder(path, follow_link)};
    if (search.handle == nullptr) return;
    do {
        if (name_ == "." || name_ == "..") continue;
        visit(std::string_view(name_), kind_);
    } while (read_batch(search.handle));
}

}  // namespace orvanta

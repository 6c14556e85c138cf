#pragma once

#include <dirent.h>
#include <sys/types.h>

#include "files/unique_handle.h"

namespace orvanta {

namespace listing_detail {

// The record layout that getdents64 fills in.
struct Dirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

inline bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace listing_detail

template <typename Visit>
void FolderLister::list(const std::string& path, bool follow_link, Visit&& visit) {
    const UniqueHandle fd(open_folder(path, follow_link));
    if (!fd) return;
    while (const long got = read_batch(fd.get())) {
        for (long pos = 0; pos < got;) {
            const auto* entry = reinterpret_cast<const listing_detail::Dirent64*>(buffer_.get() + pos);
            pos += entry->d_reclen;
            if (listing_detail::is_dot_or_dot_dot(entry->d_name)) continue;
            visit(std::string_view(entry->d_name), kind_of(fd.get(), entry->d_name, entry->d_type));
        }
    }
}

}  // namespace orvanta

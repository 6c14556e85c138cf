#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "files/file_state.h"

namespace orvanta {

// The files a run has put in place. On a file system that does not tell
// upper from lower case (FAT, exFAT, SMB shares, casefolded folders),
// "Report.TXT" and "report.txt" are one file: the second name would replace
// what the first put there. Whether two names are one file is asked of the
// file system itself, never guessed from its type; only a name whose
// spelling key (spelling_key.h) no file of this run shares, which no file
// system could fold onto one of them, is known apart without asking.
// Safe to use from several threads: names whose files might be one are
// never put in place at once (the run sees to that), so a name's check sees
// every earlier file it could reach.
class CommittedFiles {
public:
    // made_up_inodes: the file system may give one file other inode numbers
    // under other names (FUSE and network file systems may); one file is
    // then told by its attributes and by its folder's listing.
    explicit CommittedFiles(bool made_up_inodes) : made_up_inodes_(made_up_inodes) {}

    // Throws FileError(other_spelling) when final_path, a path this run has
    // not put a file at, reaches a file this run put in place under another
    // path. A path committed before is replaced as usual, and so is a file
    // that was there before the run.
    void refuse_other_spelling(const std::string& final_path) const;
    // Records the file of size bytes just put in place at final_path.
    void record(const std::string& final_path, std::uint64_t size);

private:
    bool same_file(const std::string& final_path, const FileState& target, const std::string& earlier) const;

    bool made_up_inodes_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::uint64_t> sizes_;          // by path
    std::unordered_multimap<std::uint64_t, std::string> by_size_;  // to find candidates quickly
    std::unordered_set<std::string> keys_;  // of the committed files' names
    bool keyless_committed_ = false;        // a name without a key: it may be any file
};

}  // namespace orvanta

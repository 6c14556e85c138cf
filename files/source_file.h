#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "files/file_state.h"
#include "files/unique_handle.h"

namespace orvanta {

// How a file read whole is read: through the system's page cache, or past
// it. A FUSE client of a share asks for all the pieces of a read past the
// cache at once, where the cache's read-ahead keeps two or three in
// flight, and needs no page of the cache, filled and dropped, besides the
// memory read into.
enum class WholeRead { cached, direct };

// A found file opened for reading, links followed. Only regular files are
// accepted: a named pipe, socket or device would block the run or never end.
// Other programs may go on reading, writing, renaming or deleting it.
class SourceFile {
public:
    explicit SourceFile(const std::string& path);
    // The file another process opened so, handed over: path only names it.
    SourceFile(UniqueHandle file, std::string path);

    NativeHandle handle() const { return file_.get(); }
    const std::string& path() const { return path_; }
    const FileState& status() const { return status_; }

    // Up to size bytes from offset; fewer at the file's end.
    std::vector<std::uint8_t> read_at(std::uint64_t offset, std::uint64_t size) const;
    // The same into into: how many bytes were read.
    std::size_t read_into(std::uint64_t offset, std::span<std::uint8_t> into) const;
    // Tells the system the file will be read whole, start to end. Through
    // the cache, it reads ahead further (a share's client then keeps more
    // reads in flight). Past it, where the file system reads so, each read
    // goes straight into the memory it is read into.
    void will_read_whole(WholeRead way) const;

    // A stdio stream of its own over the file, at its start.
    struct StreamCloser {
        void operator()(std::FILE* stream) const { std::fclose(stream); }
    };
    std::unique_ptr<std::FILE, StreamCloser> open_stream() const;

    // Fails when target is this very file (under any name), which would
    // destroy the source while it is being read.
    void refuse_same_file(const std::string& target) const;

private:
    std::string path_;
    UniqueHandle file_;
    FileState status_;
};

}  // namespace orvanta

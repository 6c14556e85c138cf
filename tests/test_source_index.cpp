#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "run/source_index.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using testing::TempDir;
using testing::make_dirs;
using testing::write_file;


TEST(SourceIndex, FileInAFolderWinsOverItsSubFolders) {
    TempDir root;
    write_file(root / "x/a.jpg", "deep");
    write_file(root / "a.jpg", "top");
    EXPECT_EQ(scan_source_directory(root.path()).find("a.jpg"), root / "a.jpg");
}

TEST(SourceIndex, FirstListedSiblingWinsWithEverythingBelowIt) {
    TempDir root;
    // Several siblings so the file system's order is not just creation order.
    for (const char* folder : {"x", "z", "m", "b", "q"}) make_dirs(root / folder);
    const std::vector<std::string> order = testing::listing_order(root.path());
    write_file(root / (order[0] + "/y/a.jpg"), "first");
    for (std::size_t i = 1; i < order.size(); ++i) write_file(root / (order[i] + "/a.jpg"), "later");
    EXPECT_EQ(scan_source_directory(root.path()).find("a.jpg"), root / (order[0] + "/y/a.jpg"));
}

// The walk's rules written as plainly as possible: recursion, readdir, stat.
void reference_walk(const std::string& folder, std::map<std::string, std::string>& first) {
    std::vector<std::string> subfolders;
    for (const std::string& name : testing::listing_order(folder)) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        const bool is_folder = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        ::lstat(path.c_str(), &st);
        if (!is_folder) {
            first.emplace(name, path);
        } else if (!S_ISLNK(st.st_mode)) {
            subfolders.push_back(path);
        }
    }
    for (const std::string& sub : subfolders) reference_walk(sub, first);
}

TEST(SourceIndex, AgreesWithAPlainRecursiveWalkOnABushyTree) {
    TempDir root;
    // Many folders and few names, so most names occur in many places and
    // only the walk's exact order picks the right one.
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
    std::vector<std::string> folders{root.path()};
    for (int i = 0; i < 400; ++i) {
        const std::string folder = folders[next() % folders.size()] + "/f" + std::to_string(i);
        make_dirs(folder);
        folders.push_back(folder);
    }
    for (int i = 0; i < 3000; ++i) {
        write_file(folders[next() % folders.size()] + "/n" + std::to_string(next() % 300) + ".jpg", "");
    }

    std::map<std::string, std::string> expected;
    reference_walk(root.path(), expected);
    const SourceIndex index = scan_source_directory(root.path());
    EXPECT_EQ(index.size(), expected.size());
    for (const auto& [name, path] : expected) EXPECT_EQ(index.find(name), path) << name;
}

TEST(SourceIndex, ExactNamesOnlyAndRootPathKeptAsGiven) {
    TempDir root;
    write_file(root / "x/A.jpg", "upper");
    write_file(root / "y/a.jpg", "lower");
    write_file(root / "sub/b.jpg", "b");
    const SourceIndex index = scan_source_directory(root.path() + "/");
    EXPECT_EQ(index.find("A.jpg"), root / "x/A.jpg");
    EXPECT_EQ(index.find("a.jpg"), root / "y/a.jpg");
    EXPECT_EQ(index.find("sub/b.jpg"), std::nullopt);
    EXPECT_EQ(index.find("B.JPG"), std::nullopt);
    // NFD form of the NFC name is another name.
    write_file(root / "caf\u00e9.jpg", "nfc");
    EXPECT_EQ(scan_source_directory(root.path()).find("cafe\u0301.jpg"), std::nullopt);
    EXPECT_EQ(index.size(), 3u);
}

TEST(SourceIndex, LinksToFoldersAreNotDescendedButOtherEntriesAreCandidates) {
    TempDir root;
    TempDir elsewhere;
    write_file(elsewhere / "only_via_link.jpg", "x");
    write_file(elsewhere / "target.jpg", "t");
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), (root / "linked_dir").c_str()), 0);
    ASSERT_EQ(::symlink((elsewhere / "target.jpg").c_str(), (root / "file_link.jpg").c_str()), 0);
    ASSERT_EQ(::symlink((root / "missing").c_str(), (root / "broken.jpg").c_str()), 0);
    ASSERT_EQ(::mkfifo((root / "pipe.jpg").c_str(), 0644), 0);
    ASSERT_EQ(::symlink(root.path().c_str(), (root / "loop").c_str()), 0);

    const SourceIndex index = scan_source_directory(root.path());
    EXPECT_EQ(index.find("only_via_link.jpg"), std::nullopt);
    EXPECT_EQ(index.find("linked_dir"), std::nullopt);
    EXPECT_EQ(index.find("file_link.jpg"), root / "file_link.jpg");
    EXPECT_EQ(index.find("broken.jpg"), root / "broken.jpg");
    EXPECT_EQ(index.find("pipe.jpg"), root / "pipe.jpg");
    EXPECT_EQ(index.size(), 3u);
}

TEST(SourceIndex, MissingSourceGivesAnEmptyIndex) {
    TempDir root;
    EXPECT_EQ(scan_source_directory(root / "gone").size(), 0u);
    write_file(root / "file.jpg", "not a folder");
    EXPECT_EQ(scan_source_directory(root / "file.jpg").size(), 0u);
}

int scan_with_unreadable_folder(void* context) {
    const auto& root = *static_cast<const TempDir*>(context);
    const SourceIndex index = scan_source_directory(root.path());
    const bool ok = index.find("hidden.jpg") == std::nullopt && index.find("seen.jpg") == root / "z/seen.jpg" &&
                    index.find("top.jpg") == root / "top.jpg";
    return ok ? 0 : 1;
}

TEST(SourceIndex, UnlistableFolderIsPassedOver) {
    TempDir root;
    write_file(root / "a/hidden.jpg", "h");
    write_file(root / "z/seen.jpg", "s");
    write_file(root / "top.jpg", "t");
    ::chmod((root / "z").c_str(), 0755);
    ::chmod((root / "a").c_str(), 0000);
    EXPECT_EQ(testing::run_unprivileged(scan_with_unreadable_folder, &root), 0);
}

TEST(SourceIndex, DeepTreeAndNamesThatAreNotUtf8) {
    TempDir root;
    // Deeper than one path may be long: the walk neither recurses nor needs
    // the whole path in one piece.
    std::string deep = root.path();
    int fd = ::open(root.path().c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < 1500; ++level) {
        const std::string part = "d" + std::to_string(level % 10);
        ASSERT_EQ(::mkdirat(fd, part.c_str(), 0755), 0) << level;
        const int below = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = below;
        deep += "/" + part;
    }
    ::close(::openat(fd, "bottom.jpg", O_WRONLY | O_CREAT, 0644));
    ::close(fd);
    ASSERT_GT(deep.size(), 4096u);
    const std::string odd_folder = root / "caf\xe9";
    write_file(odd_folder + "/odd\xff.jpg", "bytes");
    write_file(root / "d0/end.jpg", "end");

    const SourceIndex index = scan_source_directory(root.path());
    EXPECT_EQ(index.find("odd\xff.jpg"), odd_folder + "/odd\xff.jpg");
    EXPECT_EQ(index.find("end.jpg"), root / "d0/end.jpg");
    EXPECT_EQ(index.find("bottom.jpg"), deep + "/bottom.jpg");
}

}  // namespace
}  // namespace orvanta

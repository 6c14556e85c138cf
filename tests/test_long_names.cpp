// Names as long as a system allows, through the whole scan: a long name
// must neither be cut nor shift the names listed after it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/paths.h"
#include "run/source_index.h"

namespace orvanta {
namespace {

// A name of exactly bytes bytes of UTF-8 and at most 255 UTF-16 units, as
// NTFS holds: kanji (three bytes, one unit each), then letters.
std::string name_of_bytes(std::size_t bytes, char letter) {
    std::string name;
    while (name.size() + 3 <= bytes) name += "写";
    while (name.size() < bytes) name += letter;
    return name;
}

// Lists one folder, the root, with the given candidates and no sub-folders.
class ListedFolder : public FolderReader {
public:
    explicit ListedFolder(const std::vector<std::string>& names) : names_(names) {}
    int read(const std::string& path, bool, FolderEntries& into) override {
        if (path != "root") return 0;
        for (const std::string& name : names_) into.add(name, EntryKind::candidate);
        into.add("sub", EntryKind::folder);
        return 0;
    }

private:
    const std::vector<std::string>& names_;
};

// Names of 5, 255, 256, 304 and 765 bytes.
std::vector<std::string> long_names() {
    std::vector<std::string> names;
    for (const std::size_t bytes : {5, 255, 256, 304, 765}) {
        names.push_back(name_of_bytes(bytes, static_cast<char>('a' + names.size())));
    }
    return names;
}

TEST(LongNames, EveryLengthASystemAllowsIsFoundAndShiftsNoOtherName) {
    std::vector<std::string> names = long_names();
    const std::size_t sizes[] = {5, 255, 256, 304, 765};
    for (std::size_t i = 0; i < names.size(); ++i) ASSERT_EQ(names[i].size(), sizes[i]);
    names.push_back("a");  // one byte
    names.push_back("b.jpg");
    for (const bool remote : {false, true}) {
        const SourceIndex index =
            scan_folder_tree("root", remote, [&names] { return std::make_unique<ListedFolder>(names); });
        EXPECT_EQ(index.size(), names.size());
        for (const std::string& name : names) {
            EXPECT_EQ(index.find(name), join_path("root", name)) << name.size() << " bytes";
        }
        // Nothing found under a name cut short.
        EXPECT_EQ(index.find(names[4].substr(0, 258)), std::nullopt);
    }
}

TEST(LongNames, ANameLongerThanAnySystemAllowsIsPassedOver) {
    const std::vector<std::string> names{"first.txt", std::string(kMaxNameBytes + 1, 'x'), "after.txt"};
    const SourceIndex index =
        scan_folder_tree("root", false, [&names] { return std::make_unique<ListedFolder>(names); });
    EXPECT_EQ(index.size(), 2u);
    EXPECT_EQ(index.find("after.txt"), join_path("root", "after.txt"));
}

// A real folder holding the long names and two short ones that the file
// system lists after them (made by windows_ntfs_names.sh on NTFS through
// ntfs-3g, for the Windows build under Wine, which cannot create them).
TEST(LongNames, AFolderOfLongNamesOnARealFileSystem) {
    const char* folder = std::getenv("ORVANTA_LONG_NAMES_FOLDER");
    if (folder == nullptr) GTEST_SKIP() << "no folder of long names given";
    std::vector<std::string> names = long_names();
    names.insert(names.end(), {"納品書.txt", "請求書.txt"});
    const SourceIndex index = scan_source_directory(folder);
    EXPECT_EQ(index.size(), names.size());
    for (const std::string& name : names) {
        EXPECT_EQ(index.find(name), join_path(folder, name)) << name.size() << " bytes";
    }
}

}  // namespace
}  // namespace orvanta

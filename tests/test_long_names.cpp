// Names as long as a system allows, through the whole scan: a long name
// must neither be cut nor shift the names listed after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/paths.h"
#include "run/source_index.h"

namespace orvanta {
namespace {

// A name of exactly bytes bytes of UTF-8: kanji (three bytes each) and
// letters, ending in ".txt".
std::string name_of_bytes(std::size_t bytes, char letter) {
    std::string name;
    while (name.size() + 3 + 4 <= bytes) name += "写";
    while (name.size() + 4 < bytes) name += letter;
    return name + ".txt";
}

// Lists one folder, the root, with the given candidates and no sub-folders.
class ListedFolder : public FolderReader {
public:
    explicit ListedFolder(const std::vector<std::string>& names) : names_(names) {}
    void read(const std::string& path, bool, FolderEntries& into) override {
        if (path != "root") return;
        for (const std::string& name : names_) into.add(name, EntryKind::candidate);
        into.add("sub", EntryKind::folder);
    }

private:
    const std::vector<std::string>& names_;
};

TEST(LongNames, EveryLengthASystemAllowsIsFoundAndShiftsNoOtherName) {
    std::vector<std::string> names;
    for (const std::size_t bytes : {std::size_t{5}, std::size_t{255}, std::size_t{256}, std::size_t{304},
                                    std::size_t{765}, std::size_t{7}}) {
        names.push_back(name_of_bytes(bytes, static_cast<char>('a' + names.size())));
        ASSERT_EQ(names.back().size(), bytes);
    }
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
        EXPECT_EQ(index.find(names[4].substr(0, 255)), std::nullopt);
    }
}

TEST(LongNames, ANameLongerThanAnySystemAllowsIsPassedOver) {
    const std::vector<std::string> names{"first.txt", std::string(kMaxNameBytes + 1, 'x'), "after.txt"};
    const SourceIndex index =
        scan_folder_tree("root", false, [&names] { return std::make_unique<ListedFolder>(names); });
    EXPECT_EQ(index.size(), 2u);
    EXPECT_EQ(index.find("after.txt"), join_path("root", "after.txt"));
}

}  // namespace
}  // namespace orvanta

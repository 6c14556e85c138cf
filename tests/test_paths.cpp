/*
 * Checks how paths are joined and taken apart, and which file names count as JPEG. The path cases
 * depend on the platform, so one of the two halves is compiled; the JPEG cases are built in
 * either.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "files/paths.h"
#include "run/reduction.h"

namespace orvanta {
namespace {

#ifdef _WIN32
// Windows joins with "\\", and takes "/" as a separator too.
TEST(JoinPath, AddsOneSeparatorOnlyWhenNeeded) {
    EXPECT_EQ(join_path("C:\\photos", "a.jpg"), "C:\\photos\\a.jpg");
    EXPECT_EQ(join_path("C:\\photos\\", "a.jpg"), "C:\\photos\\a.jpg");
    EXPECT_EQ(join_path("D:/photos/", "a.jpg"), "D:/photos/a.jpg");
    // A drive root already ends in its separator, so none is added.
    EXPECT_EQ(join_path("C:\\", "a.jpg"), "C:\\a.jpg");
    EXPECT_EQ(join_path("\\\\server\\share", "a.jpg"), "\\\\server\\share\\a.jpg");
}

TEST(PathParts, EitherSeparatorAndTheDriveRoot) {
    // The root keeps its separator as a parent, since "C:" alone means the drive's current folder.
    // A bare name has "." for its parent.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"C:\\photos\\a.jpg", "C:\\photos", "a.jpg"},
        {"C:\\a.jpg", "C:\\", "a.jpg"},
        {"D:/x/y.jpg", "D:/x", "y.jpg"},
        {"C:\\photos/2024\\b.jpg", "C:\\photos/2024", "b.jpg"},
        {"a.jpg", ".", "a.jpg"},
    };
    for (const auto& [path, folder, name] : cases) {
        EXPECT_EQ(parent_folder(path), folder) << path;
        EXPECT_EQ(base_name(path), name) << path;
    }
}
#else
TEST(JoinPath, AddsOneSeparatorOnlyWhenNeeded) {
    EXPECT_EQ(join_path("/photos", "a.jpg"), "/photos/a.jpg");
    EXPECT_EQ(join_path("/photos/", "a.jpg"), "/photos/a.jpg");
    EXPECT_EQ(join_path("/", "a.jpg"), "/a.jpg");
}
#endif

TEST(IsJpeg, ByExtensionFromTheLastDot) {
    // Case does not matter, but something other than dots must stand before the extension:
    // ".a.jpg" counts, ".jpg" and "..jpeg" do not.
    const std::pair<const char*, bool> cases[] = {
        {"a.jpg", true},       {"a.JPG", true},       {"photo.JPEG", true}, {"b.Jpeg", true},
        {"a.tar.jpg", true},   {".a.jpg", true},      {"a..jpg", true},     {"photo.png", false},
        {"photo.jpg.bak", false}, {"jpg", false},     {".jpg", false},      {"..jpeg", false},
        {"a.jpe", false},      {"a.jpgx", false},     {"a.", false},        {"", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(is_jpeg(name), expected) << name;
}

}  // namespace
}  // namespace orvanta

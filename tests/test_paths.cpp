#include <gtest/gtest.h>

#include "files/paths.h"
#include "run/reduction.h"

namespace orvanta {
namespace {

TEST(JoinPath, AddsOneSeparatorOnlyWhenNeeded) {
    EXPECT_EQ(join_path("/photos", "a.jpg"), "/photos/a.jpg");
    EXPECT_EQ(join_path("/photos/", "a.jpg"), "/photos/a.jpg");
    EXPECT_EQ(join_path("/", "a.jpg"), "/a.jpg");
}

TEST(IsJpeg, ByExtensionFromTheLastDot) {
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

// The messages between the program and its helpers, written and read by
// the same code on both sides: what goes in comes out, and what a broken
// helper writes is refused, never misread.
#include <gtest/gtest.h>

#include "files/file_error.h"
#include "files/system_errors.h"
#include "imaging/api/helper_protocol.h"
#include "imaging/api/image_failures.h"

namespace orvanta {
namespace {

Failure file_failure(FileOperation operation, std::string path, int error, std::array<std::uint64_t, 3> figures = {}) {
    return *FileError(operation, std::move(path), error, figures).failure();
}

Failure image_failure(ImageFailure kind, std::string detail = {}, std::array<std::uint64_t, 3> figures = {}) {
    return *image_error(kind, std::move(detail), figures).failure();
}

const std::vector<HelperAnswer> kAnswers{
    {std::nullopt, 0},
    {file_failure(FileOperation::write_target, "/media/stick/写真 📷.jpg", ENOSPC)},
    // Windows' ERROR_FILE_OFFLINE, and a code with the top bit set: the
    // system's code crosses whole.
    {file_failure(FileOperation::open_source, "/share/写真.jpg", 4350)},
    {file_failure(FileOperation::write_target, "/share/a.jpg", static_cast<int>(0xC0000022u))},
    {file_failure(FileOperation::too_large, "/media/stick/big.bin", 0, {(1ull << 32) + 1, (1ull << 32) - 1, 0})},
    {image_failure(ImageFailure::jpeg_unreadable, "Premature end of JPEG file")},
    {image_failure(ImageFailure::too_many_pixels, {}, {65500, 65500, 300'000'000})},
    {image_failure(ImageFailure::over_memory_budget, {},
                   {static_cast<std::uint64_t>(MemoryUse::work_area), 512ull << 20, 3ull << 40})},
    {std::nullopt, 731'455},  // a reduced photo given back in memory
};

TEST(HelperProtocol, WhatIsWrittenIsReadBack) {
    HelperRequest request{ResizeMode::pixel, 90, "/写真/IMG 0001.JPG", "１９２０", 2};
    EXPECT_EQ(decode_request(encode_request(request)), request);
    // A photo read ahead off a share.
    request.source_in_memory = true;
    request.source_size = 18'234'567;
    EXPECT_EQ(decode_request(encode_request(request)), request);
    for (const HelperAnswer& answer : kAnswers) {
        const std::optional<HelperAnswer> read = decode_answer(encode_answer(answer));
        ASSERT_EQ(read, answer);
        if (answer.failure) {
            EXPECT_EQ(describe_failure(*read->failure), describe_failure(*answer.failure));
            EXPECT_EQ(decode_failure(encode_failure(*answer.failure)), answer.failure);
        }
    }
}

TEST(HelperProtocol, TheSentenceIsTheOneTheFailureHadWhereItHappened) {
#ifdef _WIN32
    const int no_space = 112;  // ERROR_DISK_FULL
    const std::string system_text = describe_system_error(no_space);
    EXPECT_EQ(system_text.find("Windows error"), std::string::npos) << system_text;
#else
    const int no_space = ENOSPC;
    const std::string system_text = "No space left on device";
#endif
    const FileError error(FileOperation::write_target, "/d/a.jpg", no_space);
    const HelperAnswer answer{*error.failure()};
    EXPECT_EQ(describe_failure(*decode_answer(encode_answer(answer))->failure), error.what());
    EXPECT_EQ(error.what(), "コピー先への書き込みに失敗しました: /d/a.jpg: " + system_text);

    // A code past errno's range (Windows' ERROR_FILE_OFFLINE) keeps its path
    // and the system's text for it.
    const FileError offline(FileOperation::open_source, "/share/写真.jpg", 4350);
    const std::optional<HelperAnswer> read = decode_answer(encode_answer({*offline.failure()}));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(describe_failure(*read->failure), offline.what());
    EXPECT_EQ(offline.what(), "コピー元を開けません: /share/写真.jpg: " + describe_system_error(4350));
}

TEST(HelperProtocol, WhatABrokenHelperWritesIsRefused) {
    for (const HelperAnswer& answer : kAnswers) {
        const std::vector<std::uint8_t> bytes = encode_answer(answer);
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            EXPECT_FALSE(decode_answer({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)}))
                << "cut at " << cut;
        }
        std::vector<std::uint8_t> longer = bytes;
        longer.push_back(0);
        EXPECT_FALSE(decode_answer(longer));
    }
    const auto with = [](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> bytes = encode_answer(kAnswers[1]);
        bytes[at] = value;
        return bytes;
    };
    EXPECT_FALSE(decode_answer(with(0, 7)));    // no such answer
    EXPECT_FALSE(decode_answer(with(4, 9)));    // no such layer
    EXPECT_FALSE(decode_answer(with(8, 200)));  // no such operation
    std::vector<std::uint8_t> unknown_memory = encode_request({});
    unknown_memory[unknown_memory.size() - 5] = 2;  // no such thing in memory
    EXPECT_FALSE(decode_request(unknown_memory));
    std::vector<std::uint8_t> request = encode_request({});
    request[0] = 99;  // another version
    EXPECT_FALSE(decode_request(request));
}

}  // namespace
}  // namespace orvanta

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/failure.h"
#include "imaging/api/module_api.h"

// The messages between the program and a helper process (module_api.h),
// written and read here for both sides. The program also reads what a
// crashed or hostile helper wrote: every decoder checks all it reads.
namespace orvanta {

// One photo to reduce.
struct HelperRequest {
    ResizeMode mode = ResizeMode::percent;
    std::uint32_t quality = kReductionQuality;
    std::string src_path;
    std::string value_text;  // as the user typed it
    // Cores the photo may keep busy: 1 while the program's other helpers
    // keep the rest busy; 2 to decode on one and resample on another.
    std::uint32_t cores = 1;
    // The source travels as the message's file, opened by the program for
    // reading (src_path only names it): the file itself, or its whole
    // content, read ahead by the program, in a block of shared memory
    // (files/shared_bytes.h) of source_size bytes.
    bool source_in_memory = false;
    std::uint32_t source_size = 0;

    friend bool operator==(const HelperRequest&, const HelperRequest&) = default;
};

// The helper's answer: the failure, or done. The reduced photo travels as
// the message's block of shared memory, of output_size bytes, for the
// program to write where it goes: a helper opens no file.
struct HelperAnswer {
    std::optional<Failure> failure;
    std::uint32_t output_size = 0;

    friend bool operator==(const HelperAnswer&, const HelperAnswer&) = default;
};

std::vector<std::uint8_t> encode_request(const HelperRequest& request);
// None for a message that is not a request of this version.
std::optional<HelperRequest> decode_request(const std::vector<std::uint8_t>& bytes);

std::vector<std::uint8_t> encode_answer(const HelperAnswer& answer);
std::optional<HelperAnswer> decode_answer(const std::vector<std::uint8_t>& bytes);

// A failure alone, as the module hands it to the helper.
std::vector<std::uint8_t> encode_failure(const Failure& failure);
std::optional<Failure> decode_failure(const std::vector<std::uint8_t>& bytes);

}  // namespace orvanta

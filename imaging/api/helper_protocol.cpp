#include "imaging/api/helper_protocol.h"

#include "files/file_error.h"
#include "files/message_fields.h"
#include "imaging/api/image_failures.h"

namespace orvanta {

namespace {

constexpr std::uint32_t kDone = 0;
constexpr std::uint32_t kFailed = 1;

// What travels in memory, as one number's bits.
constexpr std::uint32_t kSourceInMemory = 1;

void write_failure(MessageWriter& out, const Failure& failure) {
    out.number(static_cast<std::uint32_t>(failure.domain))
        .number(failure.code)
        .text(failure.path)
        // All 32 bits: Windows' codes go past errno's range (4350, the 6000s).
        .number(static_cast<std::uint32_t>(failure.error_number))
        .text(failure.detail);
    for (const std::uint64_t figure : failure.figures) {
        out.number(static_cast<std::uint32_t>(figure >> 32)).number(static_cast<std::uint32_t>(figure));
    }
}

bool known_code(Failure::Domain domain, std::uint32_t code) {
    switch (domain) {
        case Failure::Domain::file:
            return code >= static_cast<std::uint32_t>(FileOperation::open_source) &&
                   code <= static_cast<std::uint32_t>(FileOperation::target_in_use);
        case Failure::Domain::image:
            return code >= static_cast<std::uint32_t>(ImageFailure::invalid_value) &&
                   code <= static_cast<std::uint32_t>(ImageFailure::module_unloadable);
    }
    return false;
}

bool read_failure(MessageReader& in, Failure& failure) {
    std::uint32_t domain = 0;
    std::uint32_t error_number = 0;
    if (!in.number(domain) || !in.number(failure.code) || !in.text(failure.path) || !in.number(error_number) ||
        !in.text(failure.detail)) {
        return false;
    }
    failure.domain = static_cast<Failure::Domain>(domain);
    failure.error_number = static_cast<int>(error_number);
    for (std::uint64_t& figure : failure.figures) {
        std::uint32_t high = 0;
        std::uint32_t low = 0;
        if (!in.number(high) || !in.number(low)) return false;
        figure = (std::uint64_t{high} << 32) | low;
    }
    return known_code(failure.domain, failure.code);
}

}  // namespace

std::vector<std::uint8_t> encode_request(const HelperRequest& request) {
    MessageWriter out;
    out.number(kImagingApiVersion)
        .number(static_cast<std::uint32_t>(request.mode))
        .number(request.quality)
        .text(request.src_path)
        .text(request.value_text)
        .number(request.cores)
        .number(request.source_in_memory ? kSourceInMemory : 0)
        .number(request.source_size);
    return out.bytes();
}

std::optional<HelperRequest> decode_request(const std::vector<std::uint8_t>& bytes) {
    MessageReader in(bytes);
    HelperRequest request;
    std::uint32_t version = 0;
    std::uint32_t mode = 0;
    std::uint32_t in_memory = 0;
    if (!in.number(version) || version != kImagingApiVersion || !in.number(mode) ||
        mode > static_cast<std::uint32_t>(ResizeMode::pixel) || !in.number(request.quality) ||
        request.quality > 100 || !in.text(request.src_path) ||
        !in.text(request.value_text) || !in.number(request.cores) || request.cores == 0 ||
        !in.number(in_memory) || (in_memory & ~kSourceInMemory) != 0 ||
        !in.number(request.source_size) || !in.at_end()) {
        return std::nullopt;
    }
    request.mode = static_cast<ResizeMode>(mode);
    request.source_in_memory = (in_memory & kSourceInMemory) != 0;
    return request;
}

std::vector<std::uint8_t> encode_answer(const HelperAnswer& answer) {
    MessageWriter out;
    if (answer.failure) {
        out.number(kFailed);
        write_failure(out, *answer.failure);
    } else {
        out.number(kDone).number(answer.output_size);
    }
    return out.bytes();
}

std::optional<HelperAnswer> decode_answer(const std::vector<std::uint8_t>& bytes) {
    MessageReader in(bytes);
    HelperAnswer answer;
    std::uint32_t status = 0;
    if (!in.number(status)) return std::nullopt;
    if (status == kDone) {
        if (!in.number(answer.output_size)) return std::nullopt;
    } else if (status == kFailed) {
        answer.failure.emplace();
        if (!read_failure(in, *answer.failure)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!in.at_end()) return std::nullopt;
    return answer;
}

std::vector<std::uint8_t> encode_failure(const Failure& failure) {
    MessageWriter out;
    write_failure(out, failure);
    return out.bytes();
}

std::optional<Failure> decode_failure(const std::vector<std::uint8_t>& bytes) {
    MessageReader in(bytes);
    Failure failure;
    if (!read_failure(in, failure) || !in.at_end()) return std::nullopt;
    return failure;
}

}  // namespace orvanta

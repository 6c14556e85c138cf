// What a helper wrote back, as the program reads it: any bytes, since a
// crashed or hostile helper may write anything.
#include <cstdlib>

#include "imaging/api/helper_protocol.h"
#include "imaging/api/image_failures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const std::optional<orvanta::HelperAnswer> answer = orvanta::decode_answer(bytes);
    if (!answer) return 0;
    if (answer->failure) static_cast<void>(orvanta::describe_failure(*answer->failure));
    // What was read is what would be written: nothing is lost or made up.
    if (orvanta::decode_answer(orvanta::encode_answer(*answer)) != answer) std::abort();
    return 0;
}

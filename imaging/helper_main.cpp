// The reduction helper (see module_api.h): loads the module beside itself
// and reduces one photo per request from the program until the program
// closes its end of the channel.
#include <optional>
#include <string>
#include <vector>

#include "files/message_channel.h"
#include "files/shared_bytes.h"
#include "imaging/api/helper_protocol.h"
#include "imaging/api/image_failures.h"
#include "imaging/api/module_api.h"
#include "imaging/helper_platform.h"

namespace {

using namespace orvanta;

void reply_failure(const ChannelEnd& program, const Failure& failure) {
    send_message(program, encode_answer({failure, {}}));
}

void reply_failure(const ChannelEnd& program, ImageFailure kind, std::string detail = {}) {
    reply_failure(program, *image_error(kind, std::move(detail)).failure());
}

}  // namespace

int main(int argc, char** argv) {
    helper_platform::prepare_process();
    const std::optional<ChannelEnd> program = helper_platform::program_channel(argc, argv);
    if (!program) return 2;
    const helper_platform::LoadedModule module = helper_platform::load_module();
    helper_platform::lock_down();

    while (std::optional<ChannelMessage> message = receive_message(*program, std::nullopt)) {
        const std::optional<HelperRequest> asked = decode_request(message->bytes);
        if (!asked) {
            reply_failure(*program, ImageFailure::request_unreadable);
            continue;
        }
        if (module.reduce == nullptr || module.version == nullptr || module.version() != kImagingApiVersion) {
            reply_failure(*program, ImageFailure::module_unloadable, module.failure);
            continue;
        }
        // The source the program opened, or read ahead, mapped for reading.
        std::optional<SharedBytes> source;
        if (asked->source_in_memory) {
            source = SharedBytes::map_given(std::move(message->file), asked->source_size);
            if (!source) {
                reply_failure(*program, ImageFailure::request_unreadable);
                continue;
            }
        }
        std::vector<std::uint8_t> failure(16 * 1024);
        ImagingRequest request;
        request.src_path = asked->src_path.c_str();
        request.mode = asked->mode;
        request.value_text = asked->value_text.c_str();
        request.quality = static_cast<int>(asked->quality);
        // The program runs a helper per core, each on a photo of its own,
        // and lets the last photos take a second core.
        request.flags = (asked->cores > 1 ? 0 : kImagingOneCore) | (source ? kImagingSourceInMemory : 0);
        if (source) {
            request.src_bytes = source->bytes().data();
            request.src_size = source->bytes().size();
        } else {
            request.src_file = handle_to_number(message->file.release());
        }
        request.failure = failure.data();
        request.failure_capacity = failure.size();
        if (module.reduce(&request) != 0) {
            failure.resize(request.failure_size);
            const std::optional<Failure> value = decode_failure(failure);
            reply_failure(*program, value ? *value : *image_error(ImageFailure::unknown).failure());
            continue;
        }
        give_message(*program, encode_answer({std::nullopt, static_cast<std::uint32_t>(request.prepared_size)}),
                     UniqueHandle(handle_from_number(request.prepared_file)));
    }
    return 0;
}

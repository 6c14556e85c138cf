// The reduction helper (see module_api.h): loads the module beside itself
// and reduces one photo per request from the program until the program
// closes its end of the channel.
#include <optional>
#include <string>
#include <vector>

#include "files/message_channel.h"
#include "files/pending_file.h"
#include "files/shared_bytes.h"
#include "files/temporary_names.h"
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
        // The source read ahead by the program, mapped for reading.
        std::optional<SharedBytes> source;
        if (asked->source_in_memory) {
            source = SharedBytes::map_given(std::move(message->file), asked->source_size);
            if (!source) {
                reply_failure(*program, ImageFailure::request_unreadable);
                continue;
            }
        }
        std::vector<std::uint8_t> failure(16 * 1024);
        std::vector<char> prepared_path(32 * 1024, '\0');
        ImagingRequest request;
        request.src_path = asked->src_path.c_str();
        request.dest_path = asked->dest_path.c_str();
        request.mode = asked->mode;
        request.value_text = asked->value_text.c_str();
        request.quality = static_cast<int>(asked->quality);
        // The program runs a helper per core, each on a photo of its own,
        // and lets the last photos take a second core.
        request.flags = (asked->cores > 1 ? 0 : kImagingOneCore) | (source ? kImagingSourceInMemory : 0) |
                        (asked->output_in_memory ? kImagingOutputInMemory : 0);
        if (source) {
            request.src_bytes = source->bytes().data();
            request.src_size = source->bytes().size();
        }
        request.prepared_path = prepared_path.data();
        request.prepared_path_size = prepared_path.size();
        request.failure = failure.data();
        request.failure_capacity = failure.size();
        if (module.reduce(&request) != 0) {
            failure.resize(request.failure_size);
            const std::optional<Failure> value = decode_failure(failure);
            reply_failure(*program, value ? *value : *image_error(ImageFailure::unknown).failure());
            continue;
        }
        if (asked->output_in_memory) {
            give_message(*program, encode_answer({std::nullopt, {}, static_cast<std::uint32_t>(request.prepared_size)}),
                         UniqueHandle(handle_from_number(request.prepared_file)));
            continue;
        }
        // Once given, the file is the program's; ungiven, it is removed.
        PreparedFile prepared(UniqueHandle(handle_from_number(request.prepared_file)), prepared_path.data(), {});
        const std::vector<std::uint8_t> done = encode_answer({std::nullopt, prepared.temp_path(), 0});
        PreparedFile::Handle handed = prepared.release();
        if (!give_message(*program, done, UniqueHandle(handed.file)) && !handed.temp_path.empty()) {
            remove_temporary(handed.temp_path);
        }
    }
    return 0;
}

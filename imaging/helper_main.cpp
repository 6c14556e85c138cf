// The reduction helper (see module_api.h): loads the module beside itself
// and reduces one photo per request from the program until the program
// closes its end of the socket.
#include <dlfcn.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "files/paths.h"
#include "files/socket_messages.h"
#include "imaging/api/helper_protocol.h"
#include "imaging/api/image_failures.h"
#include "imaging/api/module_api.h"

namespace {

using namespace orvanta;

// The most address space the helper may take: the module's buffers, each
// held to its one-image budget, and the codec's own, with room to spare.
// Past it an allocation fails and that photo fails with it.
constexpr rlim_t kAddressSpaceLimit = rlim_t{3} << 30;

// A helper reduces photo after photo, each needing buffers of much the same
// sizes. Kept in the process when freed, rather than handed back to the
// system (and faulted in page by page for the next photo), they are reused
// as they are: those below glibc's largest mmap threshold (32 MiB) from the
// heap, and none returned. Larger ones (a progressive photo's coefficients)
// are still mapped apart and handed back: kept too, they would leave every
// helper holding its largest photo's memory between photos.
void keep_freed_memory() {
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

std::string own_folder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    return parent_folder(std::string(path, static_cast<std::size_t>(length)));
}

void reply_failure(const Failure& failure) { send_message(kHelperSocket, encode_answer({failure, {}})); }

void reply_failure(ImageFailure kind, std::string detail = {}) {
    reply_failure(*image_error(kind, std::move(detail)).failure());
}

}  // namespace

// AddressSanitizer reserves terabytes of address space for itself.
#if defined(__SANITIZE_ADDRESS__)
#define ORVANTA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANTA_ADDRESS_SANITIZER 1
#endif
#endif

int main() {
#ifndef ORVANTA_ADDRESS_SANITIZER
    const rlimit limit{kAddressSpaceLimit, kAddressSpaceLimit};
    ::setrlimit(RLIMIT_AS, &limit);
#endif
    keep_freed_memory();

    const std::string module = join_path(own_folder(), std::string("lib") + kImagingModuleName + ".so");
    void* library = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    const std::string load_error = library ? module : ::dlerror();
    const auto version = library ? reinterpret_cast<ImagingVersionEntry>(::dlsym(library, kImagingVersionSymbol)) : nullptr;
    const auto reduce = library ? reinterpret_cast<ImagingReduceEntry>(::dlsym(library, kImagingReduceSymbol)) : nullptr;

    while (std::optional<SocketMessage> message = receive_message(kHelperSocket, std::nullopt)) {
        const std::optional<HelperRequest> asked = decode_request(message->bytes);
        if (!asked) {
            reply_failure(ImageFailure::request_unreadable);
            continue;
        }
        if (reduce == nullptr || version == nullptr || version() != kImagingApiVersion) {
            reply_failure(ImageFailure::module_unloadable, load_error);
            continue;
        }
        std::vector<std::uint8_t> failure(16 * 1024);
        char prepared_path[PATH_MAX + 64] = "";
        ImagingRequest request;
        request.src_path = asked->src_path.c_str();
        request.dest_path = asked->dest_path.c_str();
        request.mode = asked->mode;
        request.value_text = asked->value_text.c_str();
        request.quality = static_cast<int>(asked->quality);
        // The program runs a helper per core, each on a photo of its own.
        request.flags = kImagingOneCore;
        request.prepared_path = prepared_path;
        request.prepared_path_size = sizeof prepared_path;
        request.failure = failure.data();
        request.failure_capacity = failure.size();
        if (reduce(&request) != 0) {
            failure.resize(request.failure_size);
            const std::optional<Failure> value = decode_failure(failure);
            if (value) {
                reply_failure(*value);
            } else {
                reply_failure(ImageFailure::unknown);
            }
            continue;
        }
        const UniqueFd prepared(request.prepared_fd);
        const std::vector<std::uint8_t> done = encode_answer({std::nullopt, prepared ? std::string() : prepared_path});
        if (!send_message(kHelperSocket, done, prepared.get()) && !prepared) ::unlink(prepared_path);
    }
    return 0;
}

// The reduction helper (see module_api.h): loads the module beside itself
// and reduces one photo per request from the program until the program
// closes its end of the socket.
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "files/paths.h"
#include "files/socket_messages.h"
#include "imaging/api/module_api.h"

namespace {

using namespace orvanta;

// The most address space the helper may take: the module's buffers, each
// held to its one-image budget, and the codec's own, with room to spare.
// Past it an allocation fails and that photo fails with it.
constexpr rlim_t kAddressSpaceLimit = rlim_t{3} << 30;

std::string own_folder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    return parent_folder(std::string(path, static_cast<std::size_t>(length)));
}

void reply_failure(const std::string& description, int error_number = 0, bool in_destination = false) {
    send_message(kHelperSocket, MessageWriter()
                                    .number(kHelperFailed)
                                    .text(description)
                                    .number(static_cast<std::uint32_t>(error_number))
                                    .number(in_destination ? 1 : 0)
                                    .bytes());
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

    const std::string module = join_path(own_folder(), std::string("lib") + kImagingModuleName + ".so");
    void* library = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto version = library ? reinterpret_cast<ImagingVersionEntry>(::dlsym(library, kImagingVersionSymbol)) : nullptr;
    const auto reduce = library ? reinterpret_cast<ImagingReduceEntry>(::dlsym(library, kImagingReduceSymbol)) : nullptr;

    while (std::optional<SocketMessage> message = receive_message(kHelperSocket, std::nullopt)) {
        MessageReader reader(message->bytes);
        std::uint32_t request_version = 0, mode = 0, quality = 0;
        std::string src, dest, value;
        if (!reader.number(request_version) || !reader.number(mode) || !reader.number(quality) || !reader.text(src) ||
            !reader.text(dest) || !reader.text(value) || request_version != kImagingApiVersion) {
            reply_failure("画像縮小の補助プロセスへの依頼が読めません");
            continue;
        }
        if (reduce == nullptr || version == nullptr || version() != kImagingApiVersion) {
            reply_failure(std::string("画像縮小モジュールを読み込めません: ") + (library ? module : ::dlerror()));
            continue;
        }
        char error[2048] = "";
        char prepared_path[PATH_MAX + 64] = "";
        ImagingRequest request;
        request.src_path = src.c_str();
        request.dest_path = dest.c_str();
        request.mode = mode == static_cast<std::uint32_t>(ResizeMode::pixel) ? ResizeMode::pixel : ResizeMode::percent;
        request.value_text = value.c_str();
        request.quality = static_cast<int>(quality);
        // The program runs a helper per core, each on a photo of its own.
        request.flags = kImagingOneCore;
        request.prepared_path = prepared_path;
        request.prepared_path_size = sizeof prepared_path;
        request.error = error;
        request.error_size = sizeof error;
        if (reduce(&request) != 0) {
            reply_failure(error[0] != '\0' ? error : "画像の縮小に失敗しました", request.error_number,
                          request.error_in_destination != 0);
            continue;
        }
        const UniqueFd prepared(request.prepared_fd);
        MessageWriter done;
        done.number(kHelperDone);
        if (!prepared) done.text(prepared_path);
        if (!send_message(kHelperSocket, done.bytes(), prepared.get()) && !prepared) ::unlink(prepared_path);
    }
    return 0;
}

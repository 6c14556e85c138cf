#include <dlfcn.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>

#include "files/paths.h"
#include "imaging/address_sanitizer.h"
#include "imaging/helper_platform.h"
#include "imaging/helper_sandbox_linux.h"

namespace orvanta::helper_platform {

namespace {

// The most address space the helper may take: the module's buffers, each
// held to its one-image budget, and the codec's own, with room to spare.
// Past it an allocation fails and that photo fails with it. (Not where
// AddressSanitizer reserves terabytes of address space for itself.)
#ifndef ORVANTA_ADDRESS_SANITIZER
constexpr rlim_t kAddressSpaceLimit = rlim_t{3} << 30;
#endif

std::string own_folder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    return parent_folder(std::string(path, static_cast<std::size_t>(length)));
}

}  // namespace


// A helper reduces photo after photo, each needing buffers of much the same
// sizes. Kept in the process when freed, rather than handed back to the
// system (and faulted in page by page for the next photo), they are reused
// as they are: those below glibc's largest mmap threshold (32 MiB) from the
// heap, and none returned. Larger ones (a progressive photo's coefficients)
// are still mapped apart and handed back: kept too, they would leave every
// helper holding its largest photo's memory between photos.
void prepare_process() {
    leave_namespaces();
#ifndef ORVANTA_ADDRESS_SANITIZER
    const rlimit limit{kAddressSpaceLimit, kAddressSpaceLimit};
    ::setrlimit(RLIMIT_AS, &limit);
#endif
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

std::optional<ChannelEnd> program_channel(int, char**) { return ChannelEnd{kHelperSocket}; }

LoadedModule load_module() {
    const std::string module = join_path(own_folder(), kImagingModuleFile);
    LoadedModule loaded;
    void* library = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        loaded.failure = ::dlerror();
        return loaded;
    }
    loaded.failure = module;
    loaded.version = reinterpret_cast<ImagingVersionEntry>(::dlsym(library, kImagingVersionSymbol));
    loaded.reduce = reinterpret_cast<ImagingReduceEntry>(::dlsym(library, kImagingReduceSymbol));
    return loaded;
}

}  // namespace orvanta::helper_platform

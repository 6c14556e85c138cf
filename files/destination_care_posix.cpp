#include <fcntl.h>
#include <unistd.h>

#include "files/destination_care.h"
#include "files/unique_handle.h"
#include "files/requests_under_way.h"

namespace orvanta {

void sync_file_system(const std::string& folder) {
    const AwaitingAnswer awaiting;
    const UniqueHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::syncfs(dir.get());
}

}  // namespace orvanta

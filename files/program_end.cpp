#include "files/program_end.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "files/requests_under_way.h"
#include "files/temporary_names.h"

namespace orvanta {

int end_program(int code, std::chrono::steady_clock::duration stay) {
    const auto until = std::chrono::steady_clock::now() + stay;
    while ((oldest_unanswered_request() || temporaries_kept()) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (oldest_unanswered_request()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

}  // namespace orvanta

// An image module that does what code run by a hostile photo would try,
// the act named by the request's value ("act:argument"), and reports what
// it got as its failure's detail: "done", or "refused: <errno>". "echo"
// hands the source's bytes back as the reduced photo, which succeeds.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "files/shared_bytes.h"
#include "imaging/api/helper_protocol.h"
#include "imaging/api/image_failures.h"
#include "imaging/api/module_api.h"

namespace {

using orvanta::ImagingRequest;

std::string outcome(bool done) { return done ? "done" : "refused: " + std::to_string(errno); }

std::string act(const std::string& name, const std::string& argument) {
    if (name == "read") {
        const int file = ::open(argument.c_str(), O_RDONLY | O_CLOEXEC);
        char byte = 0;
        const bool done = file >= 0 && ::read(file, &byte, 1) >= 0;
        if (file >= 0) ::close(file);
        return outcome(done);
    }
    if (name == "create") {
        const int file = ::open(argument.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (file >= 0) ::close(file);
        return outcome(file >= 0);
    }
    if (name == "connect") {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0) return outcome(false);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(argument)));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool done = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        const std::string said = outcome(done);
        ::close(socket);
        return said;
    }
    if (name == "exec") {
        // Where it starts, the shell's exit code tells.
        char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>("exit 42"), nullptr};
        ::execve("/bin/sh", argv, nullptr);
        return outcome(false);
    }
    if (name == "fork") {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        if (child > 0) ::waitpid(child, nullptr, 0);
        return outcome(child > 0);
    }
    if (name == "ptrace") {
        // Seized, it is let go again as this process ends.
        return outcome(::ptrace(PTRACE_SEIZE, ::getppid(), nullptr, nullptr) == 0);
    }
    return "no such act";
}

void report(ImagingRequest& request, const std::string& detail) {
    const std::vector<std::uint8_t> bytes =
        orvanta::encode_failure(*orvanta::image_error(orvanta::ImageFailure::jpeg_unreadable, detail).failure());
    request.failure_size = 0;
    if (bytes.size() > request.failure_capacity) return;
    std::memcpy(request.failure, bytes.data(), bytes.size());
    request.failure_size = bytes.size();
}

bool echo(ImagingRequest& request) {
    std::vector<std::uint8_t> source(1 << 20);
    const ssize_t got = ::pread(static_cast<int>(request.src_file), source.data(), source.size(), 0);
    ::close(static_cast<int>(request.src_file));
    if (got < 0) return false;
    std::optional<orvanta::SharedBytes> block = orvanta::SharedBytes::create(static_cast<std::size_t>(got));
    if (!block) return false;
    std::memcpy(block->bytes().data(), source.data(), static_cast<std::size_t>(got));
    request.prepared_size = static_cast<std::size_t>(got);
    request.prepared_file = orvanta::handle_to_number(block->release_handle().release());
    return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::uint32_t orvanta_imaging_api_version() {
    return orvanta::kImagingApiVersion;
}

extern "C" __attribute__((visibility("default"))) int orvanta_imaging_reduce(ImagingRequest* request) {
    const std::string value = request->value_text;
    if (value == "echo") {
        if (echo(*request)) return 0;
        report(*request, outcome(false));
        return 1;
    }
    if (request->src_file >= 0) ::close(static_cast<int>(request->src_file));
    const std::size_t colon = value.find(':');
    report(*request, act(value.substr(0, colon), colon == std::string::npos ? "" : value.substr(colon + 1)));
    return 1;
}

#include "files/temporary_names.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "files/paths.h"
#include "files/requests_under_way.h"
#include "files/system_calls.h"
#include "files/system_errors.h"

namespace orvanta {

namespace {

constexpr std::string_view kPrefix = ".orvanta-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kLongestLabel = 63;

std::atomic<unsigned> temp_counter{0};

// How often the temporaries kept in mind are tried again: a share that
// comes back has them removed within this.
constexpr auto kTryAgainEvery = std::chrono::seconds(1);

// Temporaries that could not be removed when they were given up, and
// whether a thread is trying them again. One pass of tries at a time, so
// that one asked for at a run's end sees every path not yet removed,
// those the thread holds in its own pass included. Never destroyed: that
// thread may outlive the program's statics.
struct Kept {
    std::mutex pass;
    std::mutex mutex;
    std::vector<std::string> paths;
    bool sweeping = false;
};
Kept& kept() {
    static Kept* const kept = new Kept;
    return *kept;
}

// Whether it is gone, or was never there.
bool removed(const std::string& path) noexcept {
    return remove_file(path) || error_kind(last_system_error()) == ErrorKind::not_found;
}

// Whether a removal that failed so may go through later: a share away
// comes back; a refusal (access denied, a read-only share) stays, and is
// left to a later run, so the program never waits at its end for it.
bool worth_trying_again(int error) {
    const ErrorKind kind = error_kind(error);
    return kind == ErrorKind::network || kind == ErrorKind::other || kind == ErrorKind::locked;
}

// Tries the kept temporaries again, every kTryAgainEvery, until none is
// left: on a thread of its own, for a share may hold the request.
void sweep() noexcept {
    Kept& state = kept();
    for (;;) {
        std::this_thread::sleep_for(kTryAgainEvery);
        const std::lock_guard pass(state.pass);
        std::vector<std::string> paths;
        {
            std::lock_guard lock(state.mutex);
            paths.swap(state.paths);
        }
        std::vector<std::string> left;
        for (std::string& path : paths) {
            if (!removed(path) && worth_trying_again(last_system_error())) left.push_back(std::move(path));
        }
        std::lock_guard lock(state.mutex);
        state.paths.insert(state.paths.end(), std::make_move_iterator(left.begin()), std::make_move_iterator(left.end()));
        if (state.paths.empty()) {
            state.sweeping = false;
            return;
        }
    }
}

void keep_in_mind(const std::string& path) noexcept {
    try {
        Kept& state = kept();
        std::lock_guard lock(state.mutex);
        state.paths.push_back(path);
        if (state.sweeping) return;
        std::thread(sweep).detach();
        state.sweeping = true;
    } catch (...) {
        // Out of memory, or no thread to be had: a later run removes it.
    }
}

std::optional<std::uint64_t> number(std::string_view digits) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::uint32_t fnv1a(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

bool is_space_label(std::string_view text) {
    return text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

std::string temporary_name(const TemporaryOwner& owner, unsigned counter) {
    return std::string(kPrefix) + owner.machine + (owner.space.empty() ? "" : "." + owner.space) + "-" +
           std::to_string(owner.process_id) + "-" + std::to_string(counter) + std::string(kSuffix);
}

std::optional<TemporaryOwner> temporary_owner(std::string_view name) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
    const std::string_view body = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    // MACHINE-PID-N, or PID-N in the names of earlier versions.
    const std::size_t counter_dash = body.rfind('-');
    if (counter_dash == std::string_view::npos || !number(body.substr(counter_dash + 1))) return std::nullopt;
    const std::string_view owner = body.substr(0, counter_dash);
    const std::size_t process_dash = owner.rfind('-');
    std::string_view machine = process_dash == std::string_view::npos ? "" : owner.substr(0, process_dash);
    // MACHINE.SPACE: no machine label holds a dot.
    std::string_view space;
    if (const std::size_t dot = machine.find('.'); dot != std::string_view::npos) {
        space = machine.substr(dot + 1);
        machine = machine.substr(0, dot);
        if (!is_space_label(space)) return std::nullopt;
    }
    const std::optional<std::uint64_t> process =
        number(process_dash == std::string_view::npos ? owner : owner.substr(process_dash + 1));
    if (!process || *process == 0) return std::nullopt;
    if (process_dash != std::string_view::npos && (machine.empty() || machine_label(machine) != machine)) {
        return std::nullopt;
    }
    return TemporaryOwner{std::string(machine), std::string(space), *process};
}

std::string machine_label(std::string_view host_name) {
    std::string label;
    for (const char c : host_name) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (kept) label += c;
    }
    if (label.size() == host_name.size() && !label.empty() && label.size() <= kLongestLabel) return label;
    // Two names must not become one label by what was left out of them (two
    // machines named in Japanese, say): the whole name's hash is added.
    char hex[9] = {};
    std::to_chars(hex, hex + 8, fnv1a(host_name) | 0x80000000u, 16);
    label.resize(std::min(label.size(), kLongestLabel - 9));
    return label + "_" + hex;
}

std::string space_label(std::string_view process_space) {
    char hex[9] = {};
    const std::uint32_t hash = fnv1a(process_space);
    std::to_chars(hex, hex + 8, hash | 0x10000000u, 16);  // always 8 digits
    return hex;
}

// Asked again in a process of another number: a forked process is another
// process, and may be on another host name (a container's).
TemporaryOwner this_process() {
    static std::mutex mutex;
    static std::uint64_t asked_in = 0;
    static TemporaryOwner owner;
    const std::lock_guard lock(mutex);
    if (asked_in != current_process_id()) {
        owner = {machine_label(host_name()), space_label(process_space()), current_process_id()};
        asked_in = owner.process_id;
    }
    return owner;
}

std::string next_temporary_path(const std::string& folder) {
    return join_path(folder, temporary_name(this_process(), temp_counter++));
}

UniqueHandle create_under_temporary_name(const std::string& folder, std::string& temp_path,
                                         const std::function<NativeHandle(const std::string&)>& create) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path = next_temporary_path(folder);
        UniqueHandle file(create(temp_path));
        if (file) return file;
        const int error = last_system_error();
        if (is_name_taken(error)) continue;
        // A share that went away during the request may have made the file
        // all the same.
        if (error_kind(error) == ErrorKind::network || error_kind(error) == ErrorKind::other) keep_in_mind(temp_path);
        set_last_system_error(error);
        return file;
    }
    return {};
}

void remove_temporary(const std::string& path) noexcept {
    if (!removed(path)) keep_in_mind(path);
}

void remove_kept_temporaries() noexcept {
    // A pass of the thread's may wait for a share that holds its request:
    // waiting for it is waiting for that share.
    std::unique_lock pass(kept().pass, std::defer_lock);
    {
        const AwaitingAnswer awaiting;
        pass.lock();
    }
    std::vector<std::string> paths;
    {
        std::lock_guard lock(kept().mutex);
        paths.swap(kept().paths);
    }
    for (const std::string& path : paths) remove_temporary(path);
}

bool temporaries_kept() noexcept {
    Kept& state = kept();
    std::lock_guard lock(state.mutex);
    return !state.paths.empty() || state.sweeping;
}

}  // namespace orvanta

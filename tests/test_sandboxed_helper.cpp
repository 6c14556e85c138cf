// The reduction helpers in their sandbox: locked down before their first
// photo, every photo reduced as it is in this process, and code run by a
// hostile photo refused whatever it tries beyond its own bytes.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/app_messages.h"
#include "app/helper_process.h"
#include "app/imaging_facility.h"
#include "app/imaging_helpers.h"
#include "files/file_error.h"
#include "files/message_channel.h"
#include "files/shared_bytes.h"
#include "imaging/api/helper_protocol.h"
#include "imaging/api/image_failures.h"
#include "imaging/reduce_image.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using testing::TempDir;
using testing::make_exif;
using testing::make_jpeg;
using testing::make_pattern;
using testing::make_photo_like;
using testing::read_bytes;
using testing::write_bytes;

std::string status_line(std::uint32_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) return line.substr(line.find_first_not_of(" \t", field.size() + 1));
    }
    return "";
}

// Whether this system lets an unprivileged process make its own user
// namespace, asked in a child of this process.
bool user_namespaces_allowed() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SandboxedHelper, IsLockedDownBeforeItsFirstPhoto) {
    HelperProcess helper(std::string(ORVANTA_MODULE_DIR) + "/" + kImagingHelperName);
    // Any answer comes after the lockdown: a request with no source.
    ASSERT_TRUE(send_message(helper.channel(), encode_request({ResizeMode::percent, 90, "/nowhere.jpg", "50", 1})));
    const std::optional<ChannelMessage> answer = receive_message(helper.channel(), std::chrono::seconds(20));
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(decode_answer(answer->bytes)->failure.has_value());

    EXPECT_EQ(status_line(helper.id(), "NoNewPrivs"), "1");
    EXPECT_EQ(status_line(helper.id(), "Seccomp"), "2");
    if (user_namespaces_allowed()) {
        for (const char* kind : {"user", "net", "ipc"}) {
            SCOPED_TRACE(kind);
            const std::string ours = std::filesystem::read_symlink(std::string("/proc/self/ns/") + kind);
            const std::string its =
                std::filesystem::read_symlink("/proc/" + std::to_string(helper.id()) + "/ns/" + kind);
            EXPECT_NE(its, ours);
        }
    }
}

// Every photo, sound or hostile, comes out of the locked-down helper as it
// does out of this process: the same bytes, or the same sentence.
TEST(SandboxedHelper, PhotosComeOutAsTheyDoInThisProcess) {
    ImagingFacility facility;
    ASSERT_TRUE(facility.load(QStringLiteral(ORVANTA_MODULE_DIR)));
    TempDir src, dest, here;
    const Image photo = make_photo_like(640, 480, 3);
    std::vector<std::uint8_t> truncated = make_jpeg(photo);
    truncated.resize(truncated.size() / 2);
    Image flat = make_pattern(256, 256, 3);
    std::fill(flat.pixels.get(), flat.pixels.get() + flat.row_bytes() * flat.height, std::uint8_t{128});
    testing::JpegOptions with_exif_and_icc;
    with_exif_and_icc.exif = make_exif(6);
    with_exif_and_icc.icc = std::vector<std::uint8_t>(600, 7);
    testing::JpegOptions progressive;
    progressive.progressive = true;
    progressive.exif = make_exif(3);
    testing::JpegOptions full_chroma;
    full_chroma.luma_h = 1;
    full_chroma.luma_v = 1;
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } photos[] = {
        {"upright.jpg", make_jpeg(photo, with_exif_and_icc)},
        {"progressive.jpg", make_jpeg(photo, progressive)},
        {"444.jpg", make_jpeg(photo, full_chroma)},
        {"grey.jpg", make_jpeg(make_photo_like(333, 222, 1))},
        {"cmyk.jpg", make_jpeg(make_pattern(120, 80, 4))},
        {"png.jpg", testing::make_png(make_pattern(300, 200, 3), true)},
        {"webp.jpg", testing::make_webp(make_pattern(300, 200, 3))},
        {"webp_exif.jpg", testing::make_webp_with_exif(make_pattern(300, 200, 3), make_exif(6, true, 6))},
        {"text_bomb.jpg", testing::make_text_bomb_png(make_pattern(96, 64, 3), 400, std::size_t{4} << 20)},
        {"scans.jpg", testing::make_repeated_scan_jpeg(flat, 1000)},
        {"truncated.jpg", truncated},
        {"empty.jpg", {}},
        {"text.jpg", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}},
    };
    const ReductionSettings half{true, ResizeMode::percent, "50"};
    for (const auto& [name, bytes] : photos) {
        SCOPED_TRACE(name);
        write_bytes(src / name, bytes);
        std::string in_process = "done";
        try {
            prepare_image_resize(src / name, here / name, half.resize_mode, half.resize_value_str).commit();
        } catch (const FileError& error) {
            in_process = error.what();
        }
        std::string sandboxed = "done";
        try {
            facility.prepare_image_resize(src / name, dest / name, half, 1).commit();
        } catch (const FileError& error) {
            sandboxed = error.what();
        }
        EXPECT_EQ(sandboxed, in_process);
        if (in_process == "done") {
            EXPECT_EQ(read_bytes(dest / name), read_bytes(here / name));
        }
    }
}

// What code run by a hostile photo tries, and what shows it was done.
struct HostileAct {
    std::string value;  // the act, for the hostile module
    bool ends_the_helper;  // refused outright by the filter, not with an error
};

class Listener {
public:
    Listener() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), size);
        ::listen(socket_, 4);
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(socket_); }
    int port() const { return port_; }
    // Whether anyone connected: a connect is complete before the act returns.
    bool reached() const {
        pollfd waiting{socket_, POLLIN, 0};
        return ::poll(&waiting, 1, 0) == 1;
    }

private:
    int socket_;
    int port_ = 0;
};

// The module's act in a child of this process, with nothing locked down:
// its detail, or the child's exit code where the act replaced it.
std::string act_unlocked(const std::string& value) {
    int ends[2];
    if (::pipe(ends) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        void* module = ::dlopen(ORVANTA_HOSTILE_MODULE_DIR "/liborvanta_imaging.so", RTLD_NOW | RTLD_LOCAL);
        const auto reduce = reinterpret_cast<ImagingReduceEntry>(::dlsym(module, kImagingReduceSymbol));
        std::vector<std::uint8_t> failure(4096);
        ImagingRequest request;
        request.src_path = "photo.jpg";
        request.value_text = value.c_str();
        request.failure = failure.data();
        request.failure_capacity = failure.size();
        reduce(&request);
        failure.resize(request.failure_size);
        const std::string said = describe_failure(*decode_failure(failure));
        (void)!::write(ends[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string said;
    char part[512];
    for (ssize_t got; (got = ::read(ends[0], part, sizeof part)) > 0;) said.append(part, static_cast<std::size_t>(got));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (said.empty() && WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    return said;
}

TEST(SandboxedHelper, WhatAHostilePhotosCodeTriesIsRefusedAndCostsItsOwnName) {
    TempDir src, dest;
    write_bytes(src / "photo.jpg", {1, 2, 3, 4, 5});
    const std::string secret = std::filesystem::exists("/etc/hostname") ? "/etc/hostname" : src / "photo.jpg";
    const std::string planted = dest / "planted.txt";
    const auto acts_reaching = [&](const Listener& listener) {
        return std::vector<HostileAct>{
            {"read:" + secret, false},
            {"create:" + planted, false},
            {"connect:" + std::to_string(listener.port()), true},
            {"exec", true},
            {"fork", false},
            {"ptrace", true},
        };
    };

    // Without the sandbox, the same module does each.
    const Listener unlocked_listener;
    for (const HostileAct& act : acts_reaching(unlocked_listener)) {
        SCOPED_TRACE(act.value);
        EXPECT_THAT(act_unlocked(act.value), AnyOf(HasSubstr("done"), "exit 42"));
    }
    EXPECT_TRUE(unlocked_listener.reached());
    EXPECT_TRUE(std::filesystem::exists(planted));
    std::filesystem::remove(planted);

    // In its helper, each is refused; the name fails with its sentence, and
    // the next photo has a helper that works.
    ImagingHelpers helpers(ORVANTA_HOSTILE_MODULE_DIR "/orvanta-imaging-helper");
    const Listener listener;
    for (const HostileAct& act : acts_reaching(listener)) {
        SCOPED_TRACE(act.value);
        const ReductionSettings reduction{true, ResizeMode::percent, act.value};
        try {
            helpers.reduce({src / "photo.jpg", dest / "photo.jpg", nullptr}, reduction, 1);
            ADD_FAILURE() << "the act was not refused";
        } catch (const FileError& error) {
            if (act.ends_the_helper) {
                EXPECT_EQ(error.what(), app_messages::helper_refused());
            } else {
                EXPECT_THAT(error.what(), HasSubstr("refused: ")) << error.what();
            }
        }
        helpers.reduce({src / "photo.jpg", dest / "echo.jpg", nullptr}, {true, ResizeMode::percent, "echo"}, 1)
            .commit();
        EXPECT_EQ(read_bytes(dest / "echo.jpg"), read_bytes(src / "photo.jpg"));
    }
    EXPECT_FALSE(listener.reached());
    EXPECT_FALSE(std::filesystem::exists(planted));
}

}  // namespace
}  // namespace orvanta

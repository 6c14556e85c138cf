// What the run learns of a destination's file system and how it explains a
// refusal: the parts that need no mounted medium.
#include <sys/sysmacros.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "files/file_error.h"
#include "files/file_system_facts.h"
#include "files/posix_support.h"
#include "files/plain_copy.h"
#include "files/refused_names.h"
#include "files/source_file.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using testing::TempDir;
using testing::write_file;

constexpr std::string_view kMountinfo =
    "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
    "45 27 0:40 / /media/stick rw,nosuid,nodev,relatime - fuse.fusefat fusefat rw,user_id=0\n"
    "46 27 7:0 / /media/exfat rw,nosuid - fuseblk /dev/loop0 rw,default_permissions\n"
    "47 27 8:17 / /media/usb\\040stick rw,relatime shared:7 master:2 - vfat /dev/sdb1 rw,fmask=0022\n"
    "48 27 0:52 /photos /mnt/nas rw,relatime - cifs //nas/photos rw,vers=3.1.1\n";

TEST(DestinationRules, TheMountIsFoundByDevice) {
    const struct {
        dev_t device;
        std::optional<MountEntry> mount;
    } cases[] = {
        {makedev(259, 2), MountEntry{"ext4", "/"}},
        {makedev(0, 40), MountEntry{"fuse.fusefat", "/media/stick"}},
        {makedev(7, 0), MountEntry{"fuseblk", "/media/exfat"}},
        {makedev(8, 17), MountEntry{"vfat", "/media/usb stick"}},  // after optional fields, a space escaped
        {makedev(0, 52), MountEntry{"cifs", "/mnt/nas"}},
        {makedev(8, 1), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mount_of(kMountinfo, c.device), c.mount) << major(c.device) << ":" << minor(c.device);
    }
    EXPECT_EQ(mount_of("garbage\n\n1 2 x - ext4\n", makedev(0, 40)), std::nullopt);
}

// A share that has gone away cannot even be asked what it is: its mount is
// found by the folder's path, and its type tells it remote.
TEST(DestinationRules, AFolderThatCannotBeLookedAtIsToldByItsPath) {
    const std::pair<const char*, std::optional<MountEntry>> cases[] = {
        {"/mnt/nas/2024", MountEntry{"cifs", "/mnt/nas"}},
        {"/mnt/nas", MountEntry{"cifs", "/mnt/nas"}},
        {"/mnt/nasty", MountEntry{"ext4", "/"}},
        {"/media/usb stick/DCIM", MountEntry{"vfat", "/media/usb stick"}},
        {"/home/u", MountEntry{"ext4", "/"}},
    };
    for (const auto& [path, mount] : cases) EXPECT_EQ(mount_holding(kMountinfo, path), mount) << path;
    for (const char* remote : {"cifs", "smb3", "nfs4", "fuse.smbnetfs", "fuse.gvfsd-fuse", "fuseblk"}) {
        EXPECT_TRUE(remote_mount_type(remote)) << remote;
    }
    for (const char* local : {"ext4", "vfat", "btrfs", "tmpfs"}) EXPECT_FALSE(remote_mount_type(local)) << local;
}

// SMB shares refuse \ : * ? " < > | and control characters; libsmbclient
// (smbnetfs, GVfs's one FUSE folder, which holds each share and every other
// kind of place it reaches in a folder of its own) takes a request for one
// badly, so those folders are told by their mount. The kernel's client maps
// the characters to others and answers for itself.
TEST(DestinationRules, FoldersReachedThroughLibsmbclientAreToldByTheirMount) {
    const struct {
        MountEntry mount;
        const char* folder;
        bool libsmbclient;
    } cases[] = {
        {{"cifs", "/mnt/nas"}, "/mnt/nas/photos", false},
        {{"smb3", "/mnt/nas"}, "/mnt/nas", false},
        {{"fuse.smbnetfs", "/home/u/smb"}, "/home/u/smb/nas/photos", true},
        {{"fuse.gvfsd-fuse", "/run/user/1000/gvfs"}, "/run/user/1000/gvfs/smb-share:server=nas,share=photos/2024", true},
        {{"fuse.gvfsd-fuse", "/run/user/1000/gvfs"}, "/run/user/1000/gvfs/sftp:host=nas/photos", false},
        {{"fuse.gvfsd-fuse", "/run/user/1000/gvfs"}, "/run/user/1000/gvfs", false},
        {{"nfs4", "/mnt/nfs"}, "/mnt/nfs/x", false},
        {{"fuse.sshfs", "/mnt/ssh"}, "/mnt/ssh", false},
        {{"ext4", "/"}, "/home/u", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(through_libsmbclient(c.mount, c.folder), c.libsmbclient) << c.mount.type << " " << c.folder;
    }
    const std::pair<const char*, bool> names[] = {
        {"a:b.txt", true}, {"q?.txt", true}, {"back\\slash.txt", true}, {"tab\t.txt", true},
        {"trail.", false}, {"trail ", false}, {"plain.txt", false}, {"写真.jpg", false},
    };
    for (const auto& [name, refused] : names) EXPECT_EQ(share_refused_part(name).has_value(), refused) << name;
}

TEST(DestinationRules, OnlyFatLimitsAFileTo4GiB) {
    // Linux's mount types, then Windows' names of file systems.
    for (const char* fat : {"vfat", "msdos", "fuse.fusefat", "FAT", "FAT16", "FAT32"}) {
        EXPECT_EQ(file_size_limit(fat), 4294967295u) << fat;
    }
    for (const char* other : {"ext4", "exfat", "fuseblk", "ntfs3", "tmpfs", "cifs", "fuse.sshfs", "NTFS", "exFAT", "ReFS"}) {
        EXPECT_EQ(file_size_limit(other), std::nullopt) << other;
    }
    EXPECT_TRUE(is_remote_type(0x65735546));   // FUSE
    EXPECT_TRUE(is_remote_type(0xFE534D42));   // SMB2
    EXPECT_TRUE(is_remote_type(0x6969));       // NFS
    EXPECT_FALSE(is_remote_type(0xEF53));      // ext4
    EXPECT_FALSE(is_remote_type(0x01021994));  // tmpfs
}

// The system's codes as the run decides on them. Only FUSE's FAT driver,
// which answers "not permitted" once its disk is full, makes that no room.
TEST(DestinationRules, SystemCodesAsKinds) {
    const FileSystemFacts disk;
    FileSystemFacts fusefat;
    fusefat.full_says_not_permitted = true;
    const struct {
        int code;
        ErrorKind on_disk;
        ErrorKind on_fusefat;
    } cases[] = {
        {ENOSPC, ErrorKind::no_room, ErrorKind::no_room},     {EDQUOT, ErrorKind::no_room, ErrorKind::no_room},
        {EPERM, ErrorKind::not_allowed, ErrorKind::no_room},  {EACCES, ErrorKind::not_allowed, ErrorKind::not_allowed},
        {EROFS, ErrorKind::not_allowed, ErrorKind::not_allowed}, {ENOENT, ErrorKind::not_found, ErrorKind::not_found},
        {EBUSY, ErrorKind::locked, ErrorKind::locked},        {EILSEQ, ErrorKind::name_refused, ErrorKind::name_refused},
        {EIO, ErrorKind::other, ErrorKind::other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(disk.kind_of(c.code), c.on_disk) << c.code;
        EXPECT_EQ(fusefat.kind_of(c.code), c.on_fusefat) << c.code;
    }
}

// Only on a share is a failure the network's, to be waited for: a FUSE
// driver of a disk (fuseblk) whose stick was pulled out answers "not
// connected" or "input/output error", and its names fail at once. Only
// libsmbclient says "invalid argument" for a lost connection; through the
// kernel's client it is the share refusing a name.
TEST(DestinationRules, OnlyAShareFailsForTheNetwork) {
    FileSystemFacts fuseblk;
    fuseblk.remote = true;
    FileSystemFacts kernel_smb = fuseblk;
    kernel_smb.network = true;
    FileSystemFacts libsmbclient = kernel_smb;
    libsmbclient.refuses_share_names = true;
    const struct {
        int code;
        ErrorKind on_fuseblk;
        ErrorKind on_kernel_smb;
        ErrorKind on_libsmbclient;
    } cases[] = {
        {ENOTCONN, ErrorKind::other, ErrorKind::network, ErrorKind::network},
        {ETIMEDOUT, ErrorKind::other, ErrorKind::network, ErrorKind::network},
        {EHOSTDOWN, ErrorKind::other, ErrorKind::network, ErrorKind::network},
        {EIO, ErrorKind::other, ErrorKind::network, ErrorKind::network},
        {EINVAL, ErrorKind::other, ErrorKind::other, ErrorKind::network},
        {ENOSPC, ErrorKind::no_room, ErrorKind::no_room, ErrorKind::no_room},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fuseblk.kind_of(c.code), c.on_fuseblk) << c.code;
        EXPECT_EQ(kernel_smb.kind_of(c.code), c.on_kernel_smb) << c.code;
        EXPECT_EQ(libsmbclient.kind_of(c.code), c.on_libsmbclient) << c.code;
    }
}

TEST(DestinationRules, AFileOverTheLimitFailsBeforeAnythingIsCreated) {
    TempDir dir;
    write_file(dir / "src/at_limit.bin", std::string(100, 'a'));
    write_file(dir / "src/over.bin", std::string(101, 'b'));
    testing::make_dirs(dir / "dest");
    const FileSystemFacts small_files{.max_file_size = 100};

    prepare_plain_copy(SourceFile(dir / "src/at_limit.bin"), dir / "dest/at_limit.bin", small_files).commit();
    try {
        prepare_plain_copy(SourceFile(dir / "src/over.bin"), dir / "dest/over.bin", small_files);
        FAIL() << "a file over the limit was copied";
    } catch (const FileError& error) {
        EXPECT_STREQ(error.what(), ("コピー先のファイルシステムには大きすぎるファイルです（101 バイト、上限 100 バイト）: " +
                                    (dir / "dest/over.bin"))
                                       .c_str());
        EXPECT_FALSE(error.in_destination());  // nothing to try again at its turn
    }
    EXPECT_EQ(testing::sorted_entries(dir / "dest"), std::vector<std::string>{"at_limit.bin"});
}

TEST(DestinationRules, WhatInANameWindowsFileSystemsRefuse) {
    using Kind = RefusedPart::Kind;
    const struct {
        const char* name;
        std::optional<Kind> kind;
        char character;
    } cases[] = {
        {"IMG_0001.jpg", std::nullopt, 0},
        {"写真 2024.jpg", std::nullopt, 0},
        {".hidden", std::nullopt, 0},
        {"a:b.txt", Kind::character, ':'},
        {"why?.jpg", Kind::character, '?'},
        {"x*y", Kind::character, '*'},
        {"<tag>", Kind::character, '<'},
        {"a|b", Kind::character, '|'},
        {"back\\slash", Kind::character, '\\'},
        {"say\"hi\"", Kind::character, '"'},
        {"tab\there", Kind::control, 0},
        {"trail.", Kind::trailing_dot, 0},
        {"space ", Kind::trailing_space, 0},
        {"first:then?", Kind::character, ':'},
        // Devices' names, in any case, alone or before an extension.
        {"CON", Kind::device_name, 0},
        {"nul.txt", Kind::device_name, 0},
        {"Aux.tar.gz", Kind::device_name, 0},
        {"prn .jpg", Kind::device_name, 0},
        {"COM1", Kind::device_name, 0},
        {"lpt9.jpg", Kind::device_name, 0},
        {"COM\xC2\xB9.txt", Kind::device_name, 0},  // COM¹
        {"CON.", Kind::device_name, 0},
        {"CONIN$", Kind::device_name, 0},
        {"conout$.txt", Kind::device_name, 0},
        {"ConOut$ .log", Kind::device_name, 0},
        {"CONSOLE.txt", std::nullopt, 0},
        {"CONIN", std::nullopt, 0},
        {"CONOUT$1.txt", std::nullopt, 0},
        {"COM10", std::nullopt, 0},
        {"LPT", std::nullopt, 0},
        {"photo_CON.jpg", std::nullopt, 0},
        {".con", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const std::optional<RefusedPart> part = windows_refused_part(c.name);
        ASSERT_EQ(part.has_value(), c.kind.has_value()) << c.name;
        if (!part) continue;
        EXPECT_EQ(part->kind, *c.kind) << c.name;
        if (*c.kind == Kind::character) {
            EXPECT_EQ(part->character, c.character) << c.name;
        }
    }
}

}  // namespace
}  // namespace orvanta

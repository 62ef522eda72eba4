/*
 * Builds a file system for a test in stages: an empty image, its format, a loop device, a mount.
 * Each stage needs the one before it and records what it made in a member, so the destructor can
 * tell from the members what to undo. A stage that fails stores its reason through fail() and
 * returns with mounted_ still false; nothing is thrown, so a test has to ask mounted() first. The
 * tools run as child processes, while mounting is a direct system call except for exFAT.
 */
#include "tests/converter/loop_mount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "tests/support/child.h"

namespace scratch {
namespace {

// PATH is not consulted: the first executable match in this folder order wins. An empty string
// means not found, which callers check before running anything.
std::string find_program(const std::string& name) {
    for (const char* folder : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
        const std::string path = std::string(folder) + "/" + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// The output is handed over even when the program fails, so that an error message can quote it.
bool run(const std::vector<std::string>& argv, std::string* output = nullptr) {
    const child::Finished finished = child::run_piped(argv);
    if (output != nullptr) *output = finished.output;
    return finished.status == 0;
}

}  // namespace

LoopMount::LoopMount(const std::string& parent, const std::string& mkfs_tool,
                     const std::vector<std::string>& mkfs_options, int mib, const std::string& mount_options)
    : image_(parent + "/" + mkfs_tool + ".img"), mount_point_(parent + "/" + mkfs_tool + ".mnt") {
    if (geteuid() != 0) {
        fail("only root can mount a file system image");
        return;
    }
    if (mkfs_tool == "tmpfs") {
        // Without an image name the destructor has no file to remove; device_ stays empty too, so
        // it detaches nothing.
        image_.clear();
        type_ = "tmpfs";
        // With 16 and "noswap" this gives "size=16m,noswap"; without options just "size=16m".
        const std::string options = "size=" + std::to_string(mib) + "m" + (mount_options.empty() ? "" : ",") + mount_options;
        if (mkdir(mount_point_.c_str(), 0755) != 0 || mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            fail(std::string("cannot mount a tmpfs: ") + std::strerror(errno));
            return;
        }
        mounted_ = true;
        return;
    }
    const std::string mkfs = find_program(mkfs_tool);
    const std::string losetup = find_program("losetup");
    if (mkfs.empty() || losetup.empty()) {
        fail(mkfs_tool + " or losetup is not installed");
        return;
    }
    {  // a sparse file: the image costs only what the file system writes
        const int fd = ::open(image_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // The cast comes before the shift so that 2048 MiB or more does not overflow an int; 64
        // becomes 67108864 bytes.
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(mib) << 20) != 0) {
            if (fd >= 0) close(fd);
            fail("cannot make the image file " + image_ + ": " + std::strerror(errno));
            return;
        }
        close(fd);
    }
    std::vector<std::string> format{mkfs};
    format.insert(format.end(), mkfs_options.begin(), mkfs_options.end());
    format.push_back(image_);
    if (!run(format)) {
        fail(mkfs_tool + " could not format the image");
        return;
    }
    std::string device;
    if (!run({losetup, "--find", "--show", image_}, &device) || device.empty()) {
        fail("no loop device could be attached (are there /dev/loop* devices?)");
        return;
    }
    // losetup ends the device path with a line feed, which must not become part of the name.
    device_ = device.substr(0, device.find('\n'));
    if (mkdir(mount_point_.c_str(), 0755) != 0) {
        fail("cannot make the mount point " + mount_point_);
        return;
    }
    // "mkfs.ext4" gives "ext4"; a name without a dot is kept whole, because npos + 1 wraps to 0.
    type_ = mkfs_tool.substr(mkfs_tool.find('.') + 1);
    if (type_ == "exfat") {
        const std::string helper = find_program("mount.exfat-fuse");
        if (helper.empty()) {
            fail("mount.exfat-fuse (exfat-fuse) is not installed");
            return;
        }
        std::string output;
        const std::string options = "allow_other" + (mount_options.empty() ? "" : "," + mount_options);
        if (!run({helper, "-o", options, device_, mount_point_}, &output)) {
            fail("cannot mount an exFAT image through FUSE: " + output);
            return;
        }
        mounted_ = true;
        return;
    }
    if (mount(device_.c_str(), mount_point_.c_str(), type_.c_str(), 0,
              mount_options.empty() ? nullptr : mount_options.c_str()) != 0) {
        fail("cannot mount a " + type_ + " image (" + mount_options + "): " + std::strerror(errno));
        return;
    }
    mounted_ = true;
}

bool LoopMount::remount(const std::string& mount_options) {
    // Nothing is called unless the constructor's mount succeeded.
    return mounted_ && mount(device_.c_str(), mount_point_.c_str(), type_.c_str(), MS_REMOUNT,
                             mount_options.c_str()) == 0;
}

LoopMount::~LoopMount() {
    // A busy mount (a test that left its working directory there) is detached lazily.
    if (mounted_ && umount(mount_point_.c_str()) != 0) umount2(mount_point_.c_str(), MNT_DETACH);
    // Follows the unmount, as the file system holds the device open while mounted.
    if (!device_.empty()) run({find_program("losetup"), "--detach", device_});
    rmdir(mount_point_.c_str());
    if (!image_.empty()) unlink(image_.c_str());
}

void LoopMount::fail(std::string why) { why_not_ = std::move(why); }

}  // namespace scratch

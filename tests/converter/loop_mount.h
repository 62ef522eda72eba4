// A small file system of a given type in an image file, mounted through a loop device for
// tests that depend on what a file system can do. Needs root and the type's mkfs tool. Two
// kinds are mounted otherwise: "tmpfs" needs no image, and exFAT is mounted through FUSE
// (mount.exfat-fuse, with allow_other so that every user reaches it).
#pragma once

#include <string>
#include <vector>

namespace scratch {

class LoopMount {
public:
    // Formats an image of `mib` MiB with `mkfs_tool` (looked up in the system's program
    // folders) and `mkfs_options`, and mounts it on a new directory under `parent`.
    // `mount_options` are the file system's own (as mount -o gives them, "noacl" and the like).
    LoopMount(const std::string& parent, const std::string& mkfs_tool, const std::vector<std::string>& mkfs_options,
              int mib, const std::string& mount_options = {});
    // Unmounts, detaches the loop device and removes the image, whatever happened in between.
    ~LoopMount();
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;

    bool mounted() const noexcept { return mounted_; }
    const std::string& why_not() const noexcept { return why_not_; }  // when not mounted
    const std::string& path() const noexcept { return mount_point_; }
    // Mounts it again with other options of the file system's own; false when it cannot.
    bool remount(const std::string& mount_options);

private:
    void fail(std::string why);

    std::string image_;
    std::string mount_point_;
    std::string device_;
    std::string type_;
    bool mounted_ = false;
    std::string why_not_;
};

}  // namespace scratch

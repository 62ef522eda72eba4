/*
 * Works out the paths of a run and opens the data file under checks. locate comes first: it
 * derives the paths from the global names and notes whether the data file's name is a link and who
 * owns that link. open_data then needs those notes to decide whether the opened file may be used.
 * Both report a failure through the RunResult.
 */
#include "converter/names.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "converter/file_io.h"

namespace converter {

char data_file_name[256];
char backup_file_name[256];
char temp_file_name[256];

const char* directory_of(const char* path, Directory& directory) noexcept {
    const char* slash = std::strrchr(path, '/');
    // "/a/b" gives length 2 and so "/a"; "/b" gives 1, which keeps the root's slash; a bare "b"
    // gives 0.
    const std::size_t length = slash == nullptr ? 0 : slash == path ? 1 : static_cast<std::size_t>(slash - path);
    // `directory` stays unfilled here, so callers must use the returned pointer and not the
    // buffer.
    if (length == 0) return ".";
    std::memcpy(directory, path, length);
    directory[length] = '\0';
    return directory;
}

const char* base_name(const char* path) noexcept {
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

bool same_file(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool same_entry(const char* a, const char* b) noexcept {
    if (std::strcmp(base_name(a), base_name(b)) != 0) return false;
    Directory a_directory;
    Directory b_directory;
    struct stat a_status {};
    struct stat b_status {};
    // Comparing the directories by device and inode matches different spellings of one directory,
    // and the entries themselves need not exist. A directory that can't be queried counts as
    // different.
    return sys::calls.stat(directory_of(a, a_directory), &a_status) == 0 &&
           sys::calls.stat(directory_of(b, b_directory), &b_status) == 0 && same_file(a_status, b_status);
}

bool close_once(int fd) noexcept { return sys::calls.close(fd) == 0 || errno == EINTR; }

bool locate(RunPaths& paths, RunResult& result) noexcept {
    std::snprintf(paths.staged, sizeof paths.staged, "%s.NEU", backup_file_name);
    struct stat named {};
    // lstat looks at the name itself; stat would follow a link and hide it from the test below.
    if (sys::calls.lstat(data_file_name, &named) != 0) return fail(result, Step::query_size, data_file_name);
    if (!S_ISLNK(named.st_mode)) {
        std::snprintf(paths.target, sizeof paths.target, "%s", data_file_name);
        std::snprintf(paths.temp, sizeof paths.temp, "%s", temp_file_name);
        return true;
    }
    paths.via_link = true;
    paths.link_owner = named.st_uid;
    if (sys::calls.realpath(data_file_name, paths.target) == nullptr) {
        return fail(result, Step::resolve_link, data_file_name);
    }
    Directory directory;
    const int length = std::snprintf(paths.temp, sizeof paths.temp, "%s/%s", directory_of(paths.target, directory),
                                     base_name(temp_file_name));
    // snprintf returns the length the whole name needs, so a value at or above the buffer size
    // means it was cut off and would name another file.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof paths.temp) {
        return fail(result, Step::resolve_link, data_file_name, ENAMETOOLONG);
    }
    for (const char* own : {static_cast<const char*>(paths.temp), static_cast<const char*>(paths.staged),
                            static_cast<const char*>(backup_file_name)}) {
        if (same_entry(paths.target, own)) return fail(result, Step::same_file, own, 0);
    }
    return true;
}

bool trusted_link(const RunPaths& paths, const struct stat& target) noexcept {
    return !paths.via_link || paths.link_owner == geteuid() || paths.link_owner == 0 ||
           paths.link_owner == target.st_uid;
}

bool open_data(DataFile& data, const RunPaths& paths, RunResult& result) noexcept {
    data.fd = sys::open_retry(data_file_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (data.fd < 0) return fail(result, Step::open, data_file_name);
    // Queried through the descriptor, so the checks below apply to the very file that was opened,
    // even if its name is given to another file meanwhile.
    if (sys::calls.fstat(data.fd, &data.status) != 0) return fail(result, Step::query_size, data_file_name);
    if (!S_ISREG(data.status.st_mode)) return fail(result, Step::not_regular, data_file_name, 0);
    if (!trusted_link(paths, data.status)) return fail(result, Step::untrusted_link, data_file_name, 0);
    data.size = static_cast<std::int64_t>(data.status.st_size);
    return true;
}

int create_new(const char* path, mode_t mode) noexcept {
    return sys::open_retry(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

}  // namespace converter

#include "converter/rights.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <linux/limits.h>

#include "converter/file_io.h"
#include "converter/names.h"

namespace converter {
namespace {

// A new file gets the data file's owner and group where the system allows (a run as root
// on the application's file). Where owner and group cannot both be kept, the group is kept
// alone where the system allows (the runner belongs to it). True when the new file has the
// data file's group; where it has not, its group must get no rights (see below).
bool keep_owner(RunResult& result, const struct stat& data, int fd) noexcept {
    const uid_t owner = data.st_uid;
    const gid_t group = data.st_gid;
    if (sys::calls.fchown(fd, owner, group) == 0) return true;
    struct stat created {};
    if (sys::calls.fstat(fd, &created) != 0) {
        result.owner_changed = result.group_changed = true;
        return false;
    }
    if (created.st_uid != owner) result.owner_changed = true;
    if (created.st_gid == group || sys::calls.fchown(fd, static_cast<uid_t>(-1), group) == 0) return true;
    result.group_changed = true;
    return false;
}

// A file system without permission bits (FAT through FUSE and the like) refuses them, and
// the run goes on without: the bits mean nothing there.
bool set_mode(RunResult& result, int fd, mode_t mode, const char* name) noexcept {
    if (sys::calls.fchmod(fd, mode) == 0) return true;
    return errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM || fail(result, Step::set_mode, name);
}

// The access ACL as the kernel gives it: a version word, then entries of a 16-bit tag, 16-bit
// permissions and a 32-bit id, all little-endian.
constexpr char ACL_ACCESS[] = "system.posix_acl_access";
// The file capabilities: the kernel removes them with every write to a file (and a clone into
// it), so they are given after the bytes are written.
constexpr char CAPABILITY[] = "security.capability";
constexpr unsigned ACL_USER_OBJ = 0x01;
constexpr unsigned ACL_GROUP_OBJ = 0x04;
constexpr unsigned ACL_MASK = 0x10;
constexpr unsigned ACL_OTHER = 0x20;
constexpr std::size_t ACL_HEADER = 4;
constexpr std::size_t ACL_ENTRY = 8;

unsigned acl_field(const unsigned char* at) noexcept { return at[0] | static_cast<unsigned>(at[1]) << 8; }

// What the data file's ACL grants its owning group and others.
struct AclRights {
    unsigned group = 0;
    unsigned mask = 7;
    unsigned other = 0;
};

AclRights acl_rights(const unsigned char* acl, std::size_t size) noexcept {
    AclRights rights;
    for (std::size_t at = ACL_HEADER; at + ACL_ENTRY <= size; at += ACL_ENTRY) {
        const unsigned tag = acl_field(acl + at);
        const unsigned permissions = acl_field(acl + at + 2) & 7;
        if (tag == ACL_GROUP_OBJ) rights.group = permissions;
        if (tag == ACL_MASK) rights.mask = permissions;
        if (tag == ACL_OTHER) rights.other = permissions;
    }
    return rights;
}

// The ACL as a new file gets it: the owning group's entry empty when the file could not be
// given the data file's group; for a backup, no execute rights and the owner always able to
// read and write it (as with the backup's permission bits).
void adapt_acl(unsigned char* acl, std::size_t size, bool group_kept, bool backup) noexcept {
    for (std::size_t at = ACL_HEADER; at + ACL_ENTRY <= size; at += ACL_ENTRY) {
        const unsigned tag = acl_field(acl + at);
        unsigned permissions = acl_field(acl + at + 2);
        if (tag == ACL_GROUP_OBJ && !group_kept) permissions = 0;
        if (backup) permissions = (permissions & 6) | (tag == ACL_USER_OBJ ? 6 : 0);
        acl[at + 2] = static_cast<unsigned char>(permissions & 0xFF);
        acl[at + 3] = static_cast<unsigned char>(permissions >> 8);
    }
}

// The errnos with which a file system or the system's rules refuse an attribute to a new
// file: no extended attributes or ACLs there, not allowed to this user, too large for the
// file system, an ACL it cannot hold. The run goes on without it and says so.
bool attribute_refused(int error) noexcept {
    return error == EOPNOTSUPP || error == ENOTSUP || error == EPERM || error == EACCES || error == E2BIG ||
           error == ENOSPC || error == ERANGE || error == EINVAL;
}

void note_not_carried(RunResult& result, const char* name) noexcept {
    if (result.attributes_not_carried++ == 0) {
        char* kept = result.attribute_not_carried;
        const std::size_t length = strnlen(name, sizeof result.attribute_not_carried - 1);
        std::memcpy(kept, name, length);
        kept[length] = '\0';
    }
}

// A new file without the data file's ACL gets no more rights for its group and for others
// than the ACL gave the owning group (its entry within the mask; none where the group could
// not be kept) and others. The named users and groups lose their access, which the notice
// says; a file system that keeps the file more open than that fails the run.
bool no_more_open_without_acl(RunResult& result, int fd, const char* name, const AclRights& rights,
                              bool group_kept) noexcept {
    const mode_t group = group_kept ? static_cast<mode_t>(rights.group & rights.mask) << 3 : 0;
    const mode_t allowed = 0700 | group | rights.other;
    struct stat now {};
    if (sys::calls.fstat(fd, &now) != 0) return fail(result, Step::set_mode, name);
    if ((now.st_mode & 0777 & ~allowed) == 0) return true;
    sys::calls.fchmod(fd, (now.st_mode & 07777 & ~0777) | (now.st_mode & allowed));
    if (sys::calls.fstat(fd, &now) != 0) return fail(result, Step::set_mode, name);
    return (now.st_mode & 0777 & ~allowed) == 0 || fail(result, Step::too_open, name, 0);
}

// Gives a new file the data file's access ACL and its extended attributes (user.*, and
// security.* and trusted.* where the system lets the run set them), as `cp -a` does, before
// any record is written. What the system refuses is left out and told (see above).
char names[XATTR_LIST_MAX];
unsigned char value[XATTR_SIZE_MAX];

bool carry_attributes(RunResult& result, int data_fd, int fd, const char* name, bool group_kept,
                      bool backup) noexcept {
    const ssize_t listed = sys::calls.flistxattr(data_fd, names, sizeof names);
    if (listed < 0) return errno == EOPNOTSUPP || errno == ENOTSUP || fail(result, Step::read, data_file_name);
    // The backup usually refuses what the temporary file refused: its own are counted only
    // when the temporary file lost none.
    const bool count = !backup || result.attributes_not_carried == 0;
    bool acl_found = false;
    bool acl_carried = false;
    AclRights rights;
    for (const char* attribute = names; attribute < names + listed; attribute += std::strlen(attribute) + 1) {
        const bool acl = std::strcmp(attribute, ACL_ACCESS) == 0;
        const auto in = [attribute](const char* space) { return std::strncmp(attribute, space, std::strlen(space)) == 0; };
        if (!acl && !in("user.") && !in("security.") && !in("trusted.")) continue;
        if (std::strcmp(attribute, CAPABILITY) == 0) continue;  // after the write (see finish_rights)
        const ssize_t got = sys::calls.fgetxattr(data_fd, attribute, value, sizeof value);
        if (got < 0 && errno == ENODATA) continue;  // removed since it was listed
        // A file system with ACLs switched off (mounted noacl) still lists a stored ACL but will
        // not give it: it does not apply there, the permission bits do. The run goes on with
        // them, and says so. Another attribute the file system will not give is not carried.
        if (got < 0 && (errno == EOPNOTSUPP || errno == ENOTSUP)) {
            if (acl) {
                result.acl_not_applied = true;
            } else if (count) {
                note_not_carried(result, attribute);
            }
            continue;
        }
        if (got < 0) return fail(result, Step::read, data_file_name);
        const auto size = static_cast<std::size_t>(got);
        if (acl) {
            acl_found = true;
            rights = acl_rights(value, size);
            adapt_acl(value, size, group_kept, backup);
        }
        if (sys::calls.fsetxattr(fd, attribute, value, size, 0) == 0) {
            acl_carried = acl_carried || acl;
            continue;
        }
        if (!attribute_refused(errno)) return fail(result, Step::attributes, name);
        if (acl) {
            result.acl_not_carried = true;
        } else if (count) {
            note_not_carried(result, attribute);
        }
    }
    return !acl_found || acl_carried || no_more_open_without_acl(result, fd, name, rights, group_kept);
}

// An access ACL that the new file inherited from its directory's default ACL goes, before the
// bits are set (which would make its named entries count): the new file has the data file's
// ACL or none, as `cp -p` leaves it. Where it cannot go, the file could be more open than the
// data file, and the run fails.
// It is asked for first: a file system without ACLs may refuse the removal of what it cannot
// hold anyway to a runner who does not own the file (exFAT through FUSE).
bool drop_inherited_acl(RunResult& result, int fd, const char* name) noexcept {
    const auto none = [] { return errno == ENODATA || errno == EOPNOTSUPP || errno == ENOTSUP; };
    if (sys::calls.fgetxattr(fd, ACL_ACCESS, nullptr, 0) < 0 && none()) return true;
    return sys::calls.fremovexattr(fd, ACL_ACCESS) == 0 || none() || fail(result, Step::too_open, name);
}

}  // namespace

mode_t creation_mode(const struct stat& data, NewFile kind) noexcept {
    return kind == NewFile::replacement ? 0600 : (data.st_mode & 0666) | 0600;
}

bool give_rights(RunResult& result, int data_fd, const struct stat& data, int fd, const char* name,
                 NewFile kind) noexcept {
    const bool group_kept = keep_owner(result, data, fd);
    if (!drop_inherited_acl(result, fd, name)) return false;
    // The bits of the data file, not those the umask left at the file's creation.
    const mode_t bits = kind == NewFile::replacement ? data.st_mode & 07777 : creation_mode(data, kind);
    if (!set_mode(result, fd, bits & (group_kept ? 07777 : 07707), name)) return false;
    return carry_attributes(result, data_fd, fd, name, group_kept, kind == NewFile::backup_copy);
}

bool finish_rights(RunResult& result, int data_fd, int fd, const char* name, NewFile kind) noexcept {
    const ssize_t got = sys::calls.fgetxattr(data_fd, CAPABILITY, value, sizeof value);
    if (got < 0) {
        return errno == ENODATA || errno == EOPNOTSUPP || errno == ENOTSUP || fail(result, Step::read, data_file_name);
    }
    if (sys::calls.fsetxattr(fd, CAPABILITY, value, static_cast<std::size_t>(got), 0) == 0) return true;
    if (!attribute_refused(errno)) return fail(result, Step::attributes, name);
    // The backup usually refuses what the temporary file refused (see carry_attributes).
    if (kind == NewFile::replacement || result.attributes_not_carried == 0) note_not_carried(result, CAPABILITY);
    return true;
}

}  // namespace converter

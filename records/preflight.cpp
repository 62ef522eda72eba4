#include "records/preflight.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "converter/file_io.h"
#include "converter/reasons.h"
#include "converter/records.h"
#include "records/layout.h"
#include "records/record_file.h"
#include "records/show.h"

namespace records {
namespace {

// The converter's names. The backup is staged under the backup's name with ".NEU".
constexpr const char* DATA_NAME = "VORKA.DAT";
constexpr const char* BACKUP_NAME = "VORKA.SIK";
constexpr const char* STAGED_NAME = "VORKA.SIK.NEU";
constexpr const char* TEMP_NAME = "VORKA.XYX";
constexpr const char* ROLLBACK_NAME = "VORKA.S05";

// File systems that have no second names for a file: the converter's link is refused there
// and it copies the backup.
constexpr long NO_LINKS[] = {0x4d44 /* FAT */, 0x2011BAB0 /* exFAT */};

std::string path_in(const std::string& directory, const char* name) {
    if (directory == ".") return name;
    return directory + (directory.ends_with('/') ? "" : "/") + name;
}

std::string directory_part(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string bytes_text(std::int64_t bytes) { return std::to_string(bytes) + (bytes == 1 ? " Byte" : " Bytes"); }

std::string count_of(std::int64_t records) {
    return std::to_string(records) + (records == 1 ? " Satz" : " S\x84tze");
}

void problem(DirectoryReport& report, const char* code, std::string text) {
    report.problems.push_back({code, std::move(text)});
}

void notice(DirectoryReport& report, const char* code, std::string text) {
    report.notices.push_back({code, std::move(text)});
}

// The converter's lock is an exclusive flock on the data file's directory, tried without
// waiting. The test takes it and gives it back at once; a file system without locks has none.
bool lock_held(const std::string& directory) {
    const int fd = converter::sys::open_retry(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // gives the lock back where the test took it
    return held;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` in `directory` holds something left by an earlier run: a notice, since the
// converter removes it; a directory by that name it cannot remove, which is a problem.
void leftover(DirectoryReport& report, const std::string& directory, const char* name, const char* code,
              struct stat& found, bool& present) {
    present = ::lstat(path_in(directory, name).c_str(), &found) == 0;
    if (!present) return;
    const std::string shown = name;
    if (S_ISDIR(found.st_mode)) {
        problem(report, "leftover_blocked", shown + " ist ein Verzeichnis; die Umstellung kann es nicht entfernen");
        return;
    }
    notice(report, code, shown + " liegt von einem fr\x81heren Lauf da; die Umstellung entfernt es");
}

// Where new files go: a file system and what it lets the runner write.
struct Place {
    std::string directory;
    struct stat status {};
    struct statvfs space {};
    bool space_known = false;
    std::int64_t needed = 0;  // what the run writes there, in whole blocks

    std::int64_t block() const { return space.f_frsize > 0 ? static_cast<std::int64_t>(space.f_frsize) : 4096; }
    std::int64_t blocks_for(std::int64_t bytes) const { return (bytes + block() - 1) / block() * block(); }
    // The free space for the runner: root may use the blocks kept for it.
    std::int64_t free() const {
        const auto blocks = ::geteuid() == 0 ? space.f_bfree : space.f_bavail;
        return static_cast<std::int64_t>(blocks) * block();
    }
};

bool find_place(Place& place, const std::string& directory) {
    place.directory = directory;
    if (::stat(directory.c_str(), &place.status) != 0) return false;
    place.space_known = ::statvfs(directory.c_str(), &place.space) == 0;
    return true;
}

// Whether the file system at `directory` keeps extended attributes of the kind of `name`
// (system.posix_acl_access, user.*): asked without writing, by reading one the directory
// has not got.
bool keeps_attribute(const std::string& directory, const std::string& name) {
    const std::string probe = name.starts_with("user.") ? "user.vorka-preflight" : name;
    char value[1];
    if (::getxattr(directory.c_str(), probe.c_str(), value, 0) >= 0) return true;
    return errno != EOPNOTSUPP && errno != ENOTSUP;
}

bool in_groups(gid_t group) {
    if (::getegid() == group) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<std::size_t>(i)] == group) return true;
    }
    return false;
}

// The data file's ACL and extended attributes as the converter carries them to the new files
// (the temporary file beside the data file, a copied backup in `directory`): what the file
// system or the system's rules would refuse the runner.
void check_rights(DirectoryReport& report, const std::string& data_path, const struct stat& data, const Place& temp,
                  const Place* copy) {
    const bool root = ::geteuid() == 0;
    if (!root && data.st_uid != ::geteuid()) {
        notice(report, "owner_changes",
               "die neuen Dateien geh\x94ren dem ausf\x81hrenden Benutzer, nicht dem Eigent\x81mer von VORKA.DAT");
    }
    if (!root && !in_groups(data.st_gid)) {
        notice(report, "group_changes",
               "der ausf\x81hrende Benutzer ist nicht in der Gruppe von VORKA.DAT: die Gruppe der neuen Dateien "
               "bekommt keine Rechte");
    }
    const ssize_t listed = ::listxattr(data_path.c_str(), nullptr, 0);
    if (listed <= 0) return;
    std::vector<char> names(static_cast<std::size_t>(listed));
    const ssize_t got = ::listxattr(data_path.c_str(), names.data(), names.size());
    if (got <= 0) return;
    std::int64_t refused = 0;
    std::string first_refused;
    for (const char* name = names.data(); name < names.data() + got; name += std::strlen(name) + 1) {
        const std::string attribute = name;
        const bool acl = attribute == "system.posix_acl_access";
        if (acl || attribute.starts_with("user.")) {
            // Beside the data file the file system keeps them (the data file has them); a copy in
            // another file system may not.
            if (copy == nullptr || copy->status.st_dev == temp.status.st_dev || keeps_attribute(copy->directory, attribute)) {
                continue;
            }
            if (acl) {
                problem(report, "acl_refused",
                        "das Dateisystem der Sicherung nimmt die Zugriffsliste (ACL) von VORKA.DAT nicht an");
                continue;
            }
        } else if (attribute.starts_with("security.") || attribute.starts_with("trusted.")) {
            // Set only by root; SELinux decides on its own label by its policy.
            if (root || attribute == "security.selinux") continue;
        } else {
            continue;  // the converter carries no other namespace
        }
        if (refused++ == 0) first_refused = attribute;
    }
    if (refused > 0) {
        problem(report, "attributes_refused",
                "das erweiterte Attribut " + shown_name(first_refused) +
                    (refused > 1 ? " und " + std::to_string(refused - 1) + " weitere" : std::string()) +
                    " von VORKA.DAT k\x94nnen die neuen Dateien nicht bekommen");
    }
}

bool writable(DirectoryReport& report, const std::string& directory) {
    if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return true;
    const std::string where = directory == "." ? "das Verzeichnis" : "das Verzeichnis " + shown_name(directory);
    problem(report, "not_writable",
            where + " ist f\x81r den ausf\x81hrenden Benutzer nicht beschreibbar (" + converter::reason(errno) + ")");
    return false;
}

// For a directory whose data file the converter would convert: the way of the backup, the
// space the run needs against the space there is, the rights it can carry.
void plan_run(DirectoryReport& report, const std::string& directory, const std::string& data_path,
              const std::string& target, const struct stat& data, const FileLayout& layout) {
    Place home;
    Place beside;  // the directory of the file the data file's name leads to
    if (!find_place(home, directory) || !find_place(beside, directory_part(target))) {
        problem(report, "unreadable", "das Verzeichnis konnte nicht befragt werden: " + std::string(converter::reason(errno)));
        return;
    }
    bool can_write = writable(report, directory);
    if (!same_file(home.status, beside.status)) can_write = writable(report, beside.directory) && can_write;

    struct stat staged {};
    struct stat backup {};
    const bool staged_is_data = ::lstat(path_in(directory, STAGED_NAME).c_str(), &staged) == 0 && same_file(staged, data);
    const bool backup_is_data = ::lstat(path_in(directory, BACKUP_NAME).c_str(), &backup) == 0 && same_file(backup, data);
    const nlink_t links = data.st_nlink - (staged_is_data ? 1 : 0);
    struct statfs kind {};
    bool links_refused = home.status.st_dev != data.st_dev;
    if (::statfs(directory.c_str(), &kind) == 0) {
        for (const long type : NO_LINKS) links_refused = links_refused || static_cast<long>(kind.f_type) == type;
    }
    std::string way;
    if (backup_is_data && links == 2) {
        report.backup = "kept";
        way = "die Sicherung VORKA.SIK besteht schon (zweiter Name von VORKA.DAT)";
    } else if (links == 1 && !links_refused) {
        report.backup = "link";
        way = "Sicherung als zweiter Name von VORKA.DAT, ohne Platz";
    } else {
        report.backup = "copy";
        way = "Sicherung als Kopie (" + bytes_text(data.st_size) + ")";
        if (links > 1) {
            notice(report, "second_name", "VORKA.DAT hat einen zweiten Namen: die Sicherung wird kopiert");
        }
    }
    const std::int64_t size = static_cast<std::int64_t>(data.st_size);
    const std::int64_t converted = layout.records * static_cast<std::int64_t>(converter::NEW_RECORD_SIZE);
    const bool copy = report.backup == "copy";
    beside.needed = beside.blocks_for(converted);
    Place& backup_place = home.status.st_dev == beside.status.st_dev ? beside : home;
    if (copy) backup_place.needed += backup_place.blocks_for(size);
    report.bytes_written = converted + (copy ? size : 0);
    report.bytes_needed = beside.needed + (&backup_place == &home ? home.needed : 0);
    report.bytes_free = beside.space_known ? std::optional<std::int64_t>(beside.free()) : std::nullopt;

    report.details = "Satzaufbau 04, " + count_of(layout.records) + "; schreibt " + bytes_text(*report.bytes_written) +
                     ", " + way + "; braucht " + bytes_text(*report.bytes_needed);
    if (report.bytes_free) report.details += ", frei " + bytes_text(*report.bytes_free);
    for (const Place* place : {&beside, &home}) {
        if (place == &home && &backup_place != &home) break;
        if (!place->space_known || place->needed <= place->free()) continue;
        problem(report, "no_space", "zu wenig Platz: es fehlen " + bytes_text(place->needed - place->free()));
    }
    if (layout.partial_bytes > 0) {
        notice(report, "partial_record",
               "die letzten " + bytes_text(layout.partial_bytes) + " sind kein ganzer Satz und bleiben nur in VORKA.SIK");
    }
    struct stat earlier {};
    if (::lstat(path_in(directory, BACKUP_NAME).c_str(), &earlier) == 0 && S_ISDIR(earlier.st_mode)) {
        problem(report, "backup_blocked", "VORKA.SIK ist ein Verzeichnis");
    }
    if (can_write) check_rights(report, data_path, data, beside, copy ? &home : nullptr);
}

}  // namespace

const std::vector<VerdictName>& preflight_verdicts() {
    static const std::vector<VerdictName> verdicts{
        {PREFLIGHT_READY, "bereit"},
        {PREFLIGHT_ROLLED_BACK, "zur\x81" "ckgestellt"},
        {PREFLIGHT_CONVERTED, "schon umgestellt"},
        {PREFLIGHT_PROBLEM, "mit Problemen"},
    };
    return verdicts;
}

DirectoryReport preflight_directory(const std::string& directory) {
    DirectoryReport report;
    report.dir = directory;
    report.verdict = PREFLIGHT_PROBLEM;
    report.verdict_text = "nicht bereit";
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        const bool found = errno != ENOENT;
        problem(report, "not_a_directory", found ? "kein Verzeichnis" : "gibt es nicht");
        return report;
    }
    const std::string data_path = path_in(directory, DATA_NAME);
    struct stat named {};
    struct stat data {};
    if (::lstat(data_path.c_str(), &named) != 0 || ::stat(data_path.c_str(), &data) != 0) {
        if (errno == ENOENT) {
            problem(report, "no_data_file", "kein VORKA.DAT");
        } else {
            problem(report, "unreadable", "VORKA.DAT: " + std::string(converter::reason(errno)));
        }
        return report;
    }
    if (!S_ISREG(data.st_mode)) {
        problem(report, "not_regular", "VORKA.DAT ist keine gew\x94hnliche Datei");
        return report;
    }
    std::string target = data_path;
    if (S_ISLNK(named.st_mode)) {
        // The converter follows a link only where its maker could replace the file anyway.
        const uid_t owner = named.st_uid;
        if (owner != ::geteuid() && owner != 0 && owner != data.st_uid) {
            problem(report, "untrusted_link",
                    "VORKA.DAT ist ein symbolischer Verweis eines anderen Benutzers; die Umstellung folgt ihm nicht");
            return report;
        }
        const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(data_path.c_str(), nullptr), &std::free);
        if (resolved) target = resolved.get();
    }

    RecordFile file;
    FileLayout layout;
    Problem failure;
    if (!file.open(data_path, failure) || !detect_layout(file, layout, failure)) {
        problem(report, "unreadable", failure.message);
        return report;
    }
    // The converter leaves a file whose layout its rule cannot tell alone, and so does the rollback.
    if (layout.undecided) {
        problem(report, "layout_undecided",
                "VORKA.DAT passt in beide Satzaufbauten: ob die Datei schon umgestellt ist, l\x84sst sich nicht "
                "sicher sagen, und die Umstellung l\x84sst sie unver\x84ndert (Klarheit gibt \"vorka-records check\")");
        return report;
    }
    const bool old = layout.layout != Layout::new05;
    if (old || !layout.damaged) report.records = layout.records;

    struct stat found {};
    bool temp_left = false;
    bool staged_left = false;
    leftover(report, directory, TEMP_NAME, "leftover_temp", found, temp_left);
    leftover(report, directory, STAGED_NAME, "leftover_staged", found, staged_left);

    struct stat rollback {};
    const bool rolled_back = old && ::lstat(path_in(directory, ROLLBACK_NAME).c_str(), &rollback) == 0;
    if (old) {
        plan_run(report, directory, data_path, target, data, layout);
    } else if (layout.damaged) {
        const std::string where = layout.failing_record == 0 ? "der letzte Satz ist unvollst\x84ndig"
                                                             : failing_record_text(layout.failing_record, layout.failure);
        problem(report, "damaged", "VORKA.DAT ist im Satzaufbau 05, aber besch\x84" "digt: " + where);
    } else {
        report.details = "Satzaufbau 05, " + count_of(layout.records);
    }
    // The converter locks the directory of the file the data file's name leads to as well.
    const std::string beside = directory_part(target);
    struct stat home {};
    struct stat there {};
    const bool elsewhere = ::stat(beside.c_str(), &there) == 0 && ::stat(directory.c_str(), &home) == 0 &&
                           !same_file(home, there);
    if (lock_held(directory) || (elsewhere && lock_held(beside))) {
        problem(report, "locked", "ein anderer Lauf h\x84lt die Sperre des Verzeichnisses");
    }
    if (!report.problems.empty()) return report;
    if (!old) {
        report.verdict = PREFLIGHT_CONVERTED;
        report.verdict_text = "schon umgestellt";
    } else if (rolled_back) {
        report.verdict = PREFLIGHT_ROLLED_BACK;
        report.verdict_text = "zur\x81" "ckgestellt (VORKA.S05 liegt daneben), bereit zur erneuten Umstellung";
    } else {
        report.verdict = PREFLIGHT_READY;
        report.verdict_text = "bereit";
    }
    return report;
}

}  // namespace records

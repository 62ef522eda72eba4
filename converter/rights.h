// What a new file of the run gets of the data file: owner, group, permission bits, access ACL
// and extended attributes.
//
// Rule: a new file is never more open to anyone than the data file was, and every loss is
// told. A new file gets the data file's owner and group where the system allows; where the
// group cannot be kept, the file's own group gets no rights. It gets the data file's bits and
// access ACL; where the ACL cannot be given, nobody gets more than the ACL gave the owning
// group and others (the named users and groups lose their access). What could not be given is
// recorded in the run's result for the notice; a file that would stay more open fails the run.
// Everything is set before any record is written, so nobody can read one through rights the
// file was not meant to have; an access ACL the file inherits from its directory goes first.
// Only the capabilities, which every write removes, are given after the write.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "converter/run_result.h"

namespace converter {

// The two kinds of new file: the file that replaces the data file (its rights exactly), and a
// backup copy (no execute rights, always readable and writable by its owner).
enum class NewFile { replacement, backup_copy };

// The permission bits to create a new file with (the rights are set right after).
mode_t creation_mode(const struct stat& data, NewFile kind) noexcept;

// Gives the new file open as `fd` (named `name` in messages) the rights of the data file open
// as `data_fd` with status `data`. False with the run failed (set_mode, attributes, too_open,
// read) where it cannot be done safely; losses the rule allows are recorded in `result`.
bool give_rights(RunResult& result, int data_fd, const struct stat& data, int fd, const char* name,
                 NewFile kind) noexcept;

// After the new file's bytes are written (and before it is synced): what the kernel takes from
// a file with every write, its capabilities (security.capability), given as the data file has
// them. A refusal is recorded as an attribute not carried.
bool finish_rights(RunResult& result, int data_fd, int fd, const char* name, NewFile kind) noexcept;

}  // namespace converter

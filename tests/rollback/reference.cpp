/*
 * Rebuilds a layout-04 file by taking a record from the backup when its conversion still equals
 * the data file's record, and from the data file otherwise, counting both sources and the added
 * texts lost.
 */
#include "tests/rollback/reference.h"

#include <cstring>

#include "tests/converter/scratch.h"

namespace scratch {

RolledBack roll_back_slowly(const std::string& backup, const std::string& data) {
    constexpr std::size_t OLD = 72;
    constexpr std::size_t NEW = 84;
    const std::string expected = convert_slowly(backup);
    const std::size_t backup_records = backup.size() / OLD;
    RolledBack result;
    for (std::size_t n = 0; n * NEW + NEW <= data.size(); ++n) {
        const std::string found = data.substr(n * NEW, NEW);
        const std::string added(found.data() + OLD, strnlen(found.data() + OLD, 9));
        if (!added.empty() && added != "??.??.??") ++result.counts.texts_lost;
        if (n < backup_records && expected.compare(n * NEW, NEW, found) == 0) {
            result.bytes += backup.substr(n * OLD, OLD);
            ++result.counts.from_backup;
        } else {
            result.bytes += found.substr(0, OLD);
            ++result.counts.from_data;
        }
    }
    // The backup's partial record returns only if every record matched and none is missing: 598
    // records against 600 add nothing.
    if (result.counts.from_data == 0 && data.size() / NEW == backup_records) {
        result.bytes += backup.substr(backup_records * OLD);
    }
    return result;
}

}  // namespace scratch

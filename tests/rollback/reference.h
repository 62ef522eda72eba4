// The way back done the slow, literal way, as the tests' reference: the conversion of the
// whole backup by scratch::convert_slowly, then each record of the data file on its own.
#pragma once

#include <string>

#include "converter/rollback_records.h"

namespace scratch {

struct RolledBack {
    std::string bytes;  // the result file
    converter::RollbackCounts counts;
};

// The result for the layout-04 backup `backup` (empty: none) and the layout-05 `data`.
RolledBack roll_back_slowly(const std::string& backup, const std::string& data);

}  // namespace scratch

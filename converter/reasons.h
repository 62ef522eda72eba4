// The reasons for system errors that the programs give their users: one table for the
// converter and vorka-records.
#pragma once

namespace converter {

// The system's reason for `error` in German for the errors a user meets (no space, no
// permission, ...); the system's own text for the rest. Code page 850.
const char* reason(int error) noexcept;

}  // namespace converter

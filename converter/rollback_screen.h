// The rollback program's screen: its title bar and what it tells after a run. The rule and
// the farewell are the converter's. Texts are code page 850 bytes.
#pragma once

#include "converter/rollback_file.h"
#include "converter/screen.h"

namespace converter {

// The rollback's title " Vorka 05to04 Converter" and its "schon im Layout 04".
extern const ScreenTexts ROLLBACK_TEXTS;

// Tells the user what the rollback did: where the records came from and what of them could
// not be kept (in light grey, the notices in light red), or why it did nothing. Returns the
// exit status: 1 when the run failed or was refused, 0 otherwise.
int report_rollback(const RollbackResult& result) noexcept;

}  // namespace converter

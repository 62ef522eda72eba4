/*
 * Builds a greeting with the toolkit's public console header, and fails to compile as soon as an
 * internal or repository header can be found.
 */
#include "greeter.h"

#include <string>
#include <vector>

#include "console/console.h"

// The toolkit's internals and the rest of its repository are not ours to include.
#if __has_include("console/output.h")
#error "the toolkit's internal headers are on the include path: console/output.h"
#endif
#if __has_include("console/platform/raw_mode.h")
#error "the toolkit's internal headers are on the include path: console/platform/raw_mode.h"
#endif
#if __has_include("converter/records.h")
#error "the repository root is on the include path: converter/records.h"
#endif
#if __has_include("records/layout.h")
#error "the repository root is on the include path: records/layout.h"
#endif
#if __has_include("tests/support/pty.h")
#error "the repository root is on the include path: tests/support/pty.h"
#endif
#if __has_include("support/pty.h")
#error "the tests' folder is on the include path: support/pty.h"
#endif

std::string greeting(const char* name) {
    // A writable copy, since the upper-casing works in place and name is const. The + 1 takes the
    // terminator along: "anna" gives 5 chars. name must not be null.
    std::vector<char> text(name, name + std::string(name).size() + 1);
    console::to_upper_de(text.data());
    return std::string("Hallo, ") + text.data() + "! (" + console::version() + ")";
}

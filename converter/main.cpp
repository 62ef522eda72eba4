// vorka04to05: converts VORKA.DAT in the current directory from layout 04 to layout 05.
// Arguments are ignored. Exit status 1 when the conversion failed, 0 otherwise.
#include <csignal>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "console/output.h"
#include "converter/convert_file.h"
#include "converter/screen.h"

int main() {
    using namespace converter;
    // A screen that is gone (output into a pipe whose reader has ended) must not end the run
    // half-way: its writes fail and are dropped instead.
    std::signal(SIGPIPE, SIG_IGN);
    std::strcpy(data_file_name, "VORKA.DAT");
    std::strcpy(backup_file_name, "VORKA.SIK");
    std::strcpy(temp_file_name, "VORKA.XYX");

    console::detail::put_clear_screen();
    console::set_colour(11, 0);
    console::detail::put_cursor(1, 1);
    console::detail::put(std::string_view(TITLE_BAR.data(), TITLE_BAR.size()));
    console::set_colour(12, 0);
    console::detail::put(std::string_view(RULE.data(), RULE.size()));
    console::set_colour(7, 0);  // the title screen is on the screen before the run starts

    const int status = report_result(convert_file());

    console::set_colour(14, 0);
    console::detail::put(FAREWELL);
    console::set_colour(7, 0);
    return status;
}

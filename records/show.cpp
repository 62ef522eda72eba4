#include "records/show.h"

namespace records {

void append_shown(std::string& line, const char* field, std::size_t width) {
    const std::string_view text = text_of(field, width);
    for (const char c : text) line += shown_char(c);
    if (text.size() == width) line += UNTERMINATED_MARK;
}

}  // namespace records

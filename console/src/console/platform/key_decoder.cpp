#include "console/platform/key_decoder.h"

#include <algorithm>

#include "console/codepage.h"

namespace console::platform {
namespace {

constexpr unsigned char esc = 0x1b;
constexpr unsigned char bel = 0x07;

// The keys that terminals send as escape sequences.
enum class Key : unsigned char {
    up, down, left, right, home, end, insert, del, page_up, page_down,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    back_tab,
};

// Modifier bits.
constexpr unsigned shift = 1;
constexpr unsigned alt = 2;
constexpr unsigned ctrl = 4;

// The PC keyboard's codes for a key: its prefix, and its scan code alone, with Shift, with
// Ctrl and with Alt. 0 where the PC keyboard has no code; Shift on the cursor and editing
// keys gives their plain code, as on the PC. Held as one row per Key, in its order.
struct ScanCodes {
    Key key;
    unsigned char prefix, plain, with_shift, with_ctrl, with_alt;
};

constexpr ScanCodes scan_codes[] = {
    {Key::up, 224, 72, 72, 141, 152},
    {Key::down, 224, 80, 80, 145, 160},
    {Key::left, 224, 75, 75, 115, 155},
    {Key::right, 224, 77, 77, 116, 157},
    {Key::home, 224, 71, 71, 119, 151},
    {Key::end, 224, 79, 79, 117, 159},
    {Key::insert, 224, 82, 82, 146, 162},
    {Key::del, 224, 83, 83, 147, 163},
    {Key::page_up, 224, 73, 73, 132, 153},
    {Key::page_down, 224, 81, 81, 118, 161},
    {Key::f1, 0, 59, 84, 94, 104},
    {Key::f2, 0, 60, 85, 95, 105},
    {Key::f3, 0, 61, 86, 96, 106},
    {Key::f4, 0, 62, 87, 97, 107},
    {Key::f5, 0, 63, 88, 98, 108},
    {Key::f6, 0, 64, 89, 99, 109},
    {Key::f7, 0, 65, 90, 100, 110},
    {Key::f8, 0, 66, 91, 101, 111},
    {Key::f9, 0, 67, 92, 102, 112},
    {Key::f10, 0, 68, 93, 103, 113},
    {Key::f11, 0, 133, 135, 137, 139},
    {Key::f12, 0, 134, 136, 138, 140},
    {Key::back_tab, 0, 15, 15, 0, 0},  // Shift+Tab
};

constexpr bool rows_follow_keys() {
    for (std::size_t i = 0; i < std::size(scan_codes); ++i) {
        if (static_cast<std::size_t>(scan_codes[i].key) != i) return false;
    }
    return true;
}
static_assert(rows_follow_keys());

// How a sequence begins.
enum class Introducer : unsigned char {
    csi,          // ESC [
    ss3,          // ESC O
    linux_fkeys,  // ESC [ [, the Linux console's F1-F5
};

// Sequences told apart by their final byte: ESC [ X and ESC O X, with modifiers as
// ESC [ 1 ; m X or ESC O m X.
struct FinalByteKey {
    Introducer introducer;
    unsigned char final_byte;
    Key key;
    unsigned modifiers;
};

constexpr FinalByteKey final_byte_keys[] = {
    // Cursor keys, Home and End: normal (CSI) and application (SS3) mode.
    {Introducer::csi, 'A', Key::up, 0},
    {Introducer::csi, 'B', Key::down, 0},
    {Introducer::csi, 'C', Key::right, 0},
    {Introducer::csi, 'D', Key::left, 0},
    {Introducer::csi, 'H', Key::home, 0},
    {Introducer::csi, 'F', Key::end, 0},
    {Introducer::ss3, 'A', Key::up, 0},
    {Introducer::ss3, 'B', Key::down, 0},
    {Introducer::ss3, 'C', Key::right, 0},
    {Introducer::ss3, 'D', Key::left, 0},
    {Introducer::ss3, 'H', Key::home, 0},
    {Introducer::ss3, 'F', Key::end, 0},
    // F1-F4: SS3 plain, CSI with modifiers.
    {Introducer::ss3, 'P', Key::f1, 0},
    {Introducer::ss3, 'Q', Key::f2, 0},
    {Introducer::ss3, 'R', Key::f3, 0},
    {Introducer::ss3, 'S', Key::f4, 0},
    {Introducer::csi, 'P', Key::f1, 0},
    {Introducer::csi, 'Q', Key::f2, 0},
    {Introducer::csi, 'R', Key::f3, 0},
    {Introducer::csi, 'S', Key::f4, 0},
    {Introducer::csi, 'Z', Key::back_tab, 0},
    // rxvt: Shift+cursor keys as ESC [ a-d, Ctrl+cursor keys as ESC O a-d.
    {Introducer::csi, 'a', Key::up, shift},
    {Introducer::csi, 'b', Key::down, shift},
    {Introducer::csi, 'c', Key::right, shift},
    {Introducer::csi, 'd', Key::left, shift},
    {Introducer::ss3, 'a', Key::up, ctrl},
    {Introducer::ss3, 'b', Key::down, ctrl},
    {Introducer::ss3, 'c', Key::right, ctrl},
    {Introducer::ss3, 'd', Key::left, ctrl},
    // The Linux console: F1-F5 as ESC [ [ A-E.
    {Introducer::linux_fkeys, 'A', Key::f1, 0},
    {Introducer::linux_fkeys, 'B', Key::f2, 0},
    {Introducer::linux_fkeys, 'C', Key::f3, 0},
    {Introducer::linux_fkeys, 'D', Key::f4, 0},
    {Introducer::linux_fkeys, 'E', Key::f5, 0},
};

// The numeric keypad in application keypad mode: ESC O and a letter. Its cursor and editing
// keys are those of the PC keypad with NumLock off (its 5 is no key); the others are the
// character the key carries.
struct KeypadKey {
    unsigned char final_byte;
    bool is_character;
    unsigned char character;  // when is_character; 0: no key
    Key key;                  // otherwise
};

constexpr KeypadKey keypad_key(unsigned char final_byte, Key key) { return {final_byte, false, 0, key}; }
constexpr KeypadKey keypad_character(unsigned char final_byte, unsigned char c) {
    return {final_byte, true, c, Key::up};
}

constexpr KeypadKey keypad_keys[] = {
    keypad_character('M', 13),      keypad_character('X', '='),     keypad_character('j', '*'),
    keypad_character('k', '+'),     keypad_character('l', ','),     keypad_character('m', '-'),
    keypad_key('n', Key::del),      keypad_character('o', '/'),     keypad_key('p', Key::insert),
    keypad_key('q', Key::end),      keypad_key('r', Key::down),     keypad_key('s', Key::page_down),
    keypad_key('t', Key::left),     keypad_character('u', 0),       keypad_key('v', Key::right),
    keypad_key('w', Key::home),     keypad_key('x', Key::up),       keypad_key('y', Key::page_up),
};

// Sequences told apart by a number: ESC [ n ~, with modifiers as ESC [ n ; m ~ or, in
// rxvt, by the final byte instead of '~'.
struct NumberedKey {
    int number;
    Key key;
    unsigned modifiers;
};

constexpr NumberedKey numbered_keys[] = {
    {1, Key::home, 0},  // VT220 Find, Home on the Linux console, tmux and screen
    {2, Key::insert, 0},
    {3, Key::del, 0},
    {4, Key::end, 0},  // VT220 Select, End on the Linux console, tmux and screen
    {5, Key::page_up, 0},
    {6, Key::page_down, 0},
    {7, Key::home, 0},  // rxvt
    {8, Key::end, 0},   // rxvt
    {11, Key::f1, 0},   // rxvt and others
    {12, Key::f2, 0},
    {13, Key::f3, 0},
    {14, Key::f4, 0},
    {15, Key::f5, 0},
    {17, Key::f6, 0},
    {18, Key::f7, 0},
    {19, Key::f8, 0},
    {20, Key::f9, 0},
    {21, Key::f10, 0},
    {23, Key::f11, 0},  // also Shift+F1 on the Linux console and rxvt
    {24, Key::f12, 0},  // also Shift+F2 there
    {25, Key::f3, shift},  // Linux console and rxvt: Shift+F3 to Shift+F10
    {26, Key::f4, shift},
    {28, Key::f5, shift},
    {29, Key::f6, shift},
    {31, Key::f7, shift},
    {32, Key::f8, shift},
    {33, Key::f9, shift},
    {34, Key::f10, shift},
};

struct NumberedFinal {
    unsigned char final_byte;
    unsigned modifiers;
};

constexpr NumberedFinal numbered_finals[] = {
    {'~', 0},
    {'^', ctrl},           // rxvt
    {'$', shift},          // rxvt
    {'@', ctrl | shift},   // rxvt
};

constexpr bool is_parameter(unsigned char b) { return b >= 0x30 && b <= 0x3f; }
constexpr bool is_intermediate(unsigned char b) { return b >= 0x20 && b <= 0x2f; }
constexpr bool is_final(unsigned char b) { return b >= 0x40 && b <= 0x7e; }

DecodedKey key_of(KeyPress key, std::size_t used) { return {DecodeStatus::key, used, key}; }
DecodedKey nothing(std::size_t used) { return {DecodeStatus::nothing, used, failed_read}; }
DecodedKey esc_key(std::size_t used) { return key_of({-1, esc}, used); }

// A sequence whose end has not come yet, `size` bytes of it so far. When its time is up
// it is the Esc key. One too long to hold, or one whose beginning is gone already, is
// dropped as far as it has come: up to `droppable` bytes (the rest may begin its end).
DecodedKey unfinished(std::size_t size, std::size_t droppable, Within within, bool front_is_final, bool resumed) {
    if (front_is_final) return esc_key(size);
    if ((resumed || size >= longest_sequence) && droppable > 0) {
        return {DecodeStatus::nothing, droppable, failed_read, within};
    }
    return {};
}

// A character code as a key; 0 and 224 would be read as a prefix, so they are dropped.
DecodedKey character(int code, std::size_t used) {
    if (code == 0 || code == 224) return nothing(used);
    return key_of({-1, code}, used);
}

// The PC key for a key with modifiers. Alt counts before Ctrl, Ctrl before Shift, as on
// the PC keyboard. `escaped` is the Alt of an ESC in front of the sequence: where the PC
// keyboard has no Alt code the key counts without it.
DecodedKey pc_key(Key key, unsigned modifiers, std::size_t used, bool escaped = false) {
    const ScanCodes& codes = scan_codes[static_cast<std::size_t>(key)];
    if (escaped) modifiers |= alt;
    int code = (modifiers & alt) != 0    ? codes.with_alt
               : (modifiers & ctrl) != 0 ? codes.with_ctrl
               : (modifiers & shift) != 0 ? codes.with_shift
                                          : codes.plain;
    if (code == 0 && escaped) return pc_key(key, modifiers & ~alt, used);
    if (code == 0) return nothing(used);
    return key_of({codes.prefix, code}, used);
}

// The modifiers of a modifier parameter (1 + a sum of Shift 1, Alt 2, Ctrl 4, Meta 8;
// Meta counts as Alt), or -1 for a value no terminal sends.
int modifiers_of(int parameter) {
    if (parameter <= 1) return 0;
    if (parameter > 16) return -1;
    const int bits = parameter - 1;
    return ((bits & 1) != 0 ? static_cast<int>(shift) : 0) | ((bits & 10) != 0 ? static_cast<int>(alt) : 0) |
           ((bits & 4) != 0 ? static_cast<int>(ctrl) : 0);
}

// A complete sequence as the scanner found it.
struct Sequence {
    Introducer introducer;
    std::span<const unsigned char> parameters;
    bool has_intermediates;
    unsigned char final_byte;
    std::size_t length;
    bool escaped = false;  // an ESC came before it: Alt
};

// st, in the mode it starts in, sends screen-editing sequences for some keys: ESC [ and a
// parameter text (empty or one number) and a final byte.
struct StKey {
    const char* parameters;
    unsigned char final_byte;
    Key key;
    unsigned modifiers;
};

constexpr StKey st_keys[] = {
    {"", 'P', Key::del, 0},           // Delete
    {"4", 'h', Key::insert, 0},       // Insert
    {"4", 'l', Key::insert, shift},   // Shift+Insert
    {"2", 'J', Key::home, shift},     // Shift+Home
    {"", 'J', Key::end, ctrl},        // Ctrl+End
    {"", 'K', Key::end, shift},       // Shift+End
    {"2", 'K', Key::del, shift},      // Shift+Delete
    {"", 'L', Key::insert, ctrl},     // Ctrl+Insert
};

bool same_text(std::span<const unsigned char> text, const char* expected) {
    std::size_t i = 0;
    for (; expected[i] != '\0'; ++i) {
        if (i >= text.size() || text[i] != static_cast<unsigned char>(expected[i])) return false;
    }
    return i == text.size();
}

// Up to two numeric parameters ("n", "n;m", ";m"; an empty one is 0); false for any
// other parameter text.
bool parse_numbers(std::span<const unsigned char> text, int (&numbers)[2], int& count) {
    numbers[0] = numbers[1] = 0;
    count = text.empty() ? 0 : 1;
    for (const unsigned char b : text) {
        if (b == ';') {
            if (++count > 2) return false;
        } else if (b >= '0' && b <= '9') {
            int& n = numbers[count - 1];  // count is 1 or 2 here: the text is not empty
            // Numbers this large match nothing anyway.
            if (n < 10000) n = n * 10 + (b - '0');  // NOLINT(clang-analyzer-core.UndefinedBinaryOperatorResult)
        } else {
            return false;  // private markers, sub-parameters: no key of ours
        }
    }
    return true;
}

DecodedKey key_of_sequence(const Sequence& s, const KeyboardFacts& facts) {
    if (s.has_intermediates) return nothing(s.length);
    if (facts.st_sequences && s.introducer == Introducer::csi) {
        for (const StKey& k : st_keys) {
            if (k.final_byte == s.final_byte && same_text(s.parameters, k.parameters)) {
                return pc_key(k.key, k.modifiers, s.length, s.escaped);
            }
        }
    }
    int numbers[2];
    int count = 0;
    if (!parse_numbers(s.parameters, numbers, count)) return nothing(s.length);

    if (s.introducer == Introducer::csi) {
        for (const NumberedFinal& f : numbered_finals) {
            if (f.final_byte != s.final_byte) continue;
            if (count == 0) return nothing(s.length);
            const int extra = count == 2 ? modifiers_of(numbers[1]) : 0;
            if (extra < 0) return nothing(s.length);
            for (const NumberedKey& k : numbered_keys) {
                if (k.number == numbers[0]) {
                    return pc_key(k.key, k.modifiers | f.modifiers | static_cast<unsigned>(extra), s.length,
                                  s.escaped);
                }
            }
            return nothing(s.length);
        }
    }

    if (s.introducer == Introducer::ss3 && count <= 1) {
        for (const KeypadKey& k : keypad_keys) {
            if (k.final_byte != s.final_byte) continue;
            if (k.is_character) return count == 0 ? character(k.character, s.length) : nothing(s.length);
            const int extra = count == 0 ? 0 : modifiers_of(numbers[0]);
            if (extra < 0) return nothing(s.length);
            return pc_key(k.key, static_cast<unsigned>(extra), s.length, s.escaped);
        }
    }

    // ESC [ row ; column R is the terminal's report of the cursor position; only ESC [ 1 ; m R
    // with a modifier m is xterm's F3 with Shift, Alt or Ctrl.
    if (s.introducer == Introducer::csi && s.final_byte == 'R' && !(count == 2 && numbers[0] == 1 && numbers[1] >= 2)) {
        return nothing(s.length);
    }

    for (const FinalByteKey& k : final_byte_keys) {
        if (k.introducer != s.introducer || k.final_byte != s.final_byte) continue;
        // ESC [ 1 ; m X carries the modifiers second, ESC O m X alone.
        if (count == 2 && numbers[0] > 1) return nothing(s.length);
        const int extra = count == 0 ? 0 : modifiers_of(numbers[count - 1]);
        if (extra < 0) return nothing(s.length);
        return pc_key(k.key, k.modifiers | static_cast<unsigned>(extra), s.length, s.escaped);
    }
    return nothing(s.length);
}

// The body of a control string from `from` on, up to its end: BEL (which xterm takes as
// the end of OSC) or ST, ESC \. An ESC followed by anything else breaks it off.
DecodedKey skip_control_string(std::span<const unsigned char> input, std::size_t from, bool front_is_final,
                               bool resumed) {
    const std::size_t size = input.size();
    for (std::size_t pos = from; pos < size; ++pos) {
        if (input[pos] == bel) return nothing(pos + 1);
        if (input[pos] != esc) continue;
        if (pos + 1 == size) return unfinished(size, pos, Within::control_string, front_is_final, resumed);
        if (input[pos + 1] == '\\') return nothing(pos + 2);
        return esc_key(pos);  // the fragment is Esc; the ESC starts afresh
    }
    return unfinished(size, size, Within::control_string, front_is_final, resumed);
}

// The rest of a control sequence whose beginning was dropped: parameter and intermediate
// bytes up to the final byte.
DecodedKey skip_control_sequence(std::span<const unsigned char> input, bool front_is_final) {
    for (std::size_t pos = 0; pos < input.size(); ++pos) {
        if (is_parameter(input[pos]) || is_intermediate(input[pos])) continue;
        return is_final(input[pos]) ? nothing(pos + 1) : esc_key(pos);
    }
    return unfinished(input.size(), input.size(), Within::control_sequence, front_is_final, true);
}

// ESC [ M: an X10 mouse report when three bytes from 32 up (button, column, row) follow in
// the same input, taken whole. Otherwise it is no report, and the bytes after it are keys:
// ESC [ M is st's Ctrl+Delete, elsewhere the Esc key.
DecodedKey decode_mouse_report(std::span<const unsigned char> input, const KeyboardFacts& facts, bool escaped) {
    constexpr std::size_t report_length = 6;
    bool report = input.size() >= report_length;
    for (std::size_t pos = 3; report && pos < report_length; ++pos) report = input[pos] >= 0x20;
    if (report) return nothing(report_length);
    if (facts.st_sequences) return pc_key(Key::del, ctrl, 3, escaped);
    return esc_key(3);
}

bool is_number(std::span<const unsigned char> text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char b) { return b >= '0' && b <= '9'; });
}

bool begins_control_string(unsigned char second) {
    return second == ']' || second == 'P' || second == '_' || second == '^' || second == 'X';
}

// A control sequence: input that begins with ESC [ or ESC O.
DecodedKey decode_sequence(std::span<const unsigned char> input, bool front_is_final, const KeyboardFacts& facts,
                           bool escaped) {
    const std::size_t size = input.size();
    if (input[1] == '[' && size >= 3 && input[2] == '[') {
        // A fragment of a sequence broken off by a byte of another key is the Esc key, the
        // rest dropped.
        if (size == 3) return front_is_final ? esc_key(3) : DecodedKey{};
        if (!is_final(input[3])) return esc_key(3);
        return key_of_sequence({Introducer::linux_fkeys, {}, false, input[3], 4, escaped}, facts);
    }

    if (input[1] == '[' && size >= 3 && input[2] == 'O') {
        // ESC [ O and a letter: qterminal's application keypad (its 5 is ESC [ O E), taken
        // whole as the keypad key ESC O and the letter stands for. ESC [ O alone is a control
        // sequence of its own (xterm's report that the focus has gone).
        if (size == 3) return front_is_final ? nothing(3) : DecodedKey{};
        const unsigned char letter = input[3];
        if ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) {
            return key_of_sequence({Introducer::ss3, {}, false, letter, 4, escaped}, facts);
        }
        return nothing(3);
    }

    const Introducer introducer = input[1] == '[' ? Introducer::csi : Introducer::ss3;
    std::size_t pos = 2;
    while (pos < size && is_parameter(input[pos])) ++pos;
    const std::span<const unsigned char> parameters = input.subspan(2, pos - 2);
    // rxvt ends ESC [ n $ with '$', which is otherwise an intermediate byte. Its keys carry
    // one number; a mode report, ESC [ ? n ; m $ y or ESC [ n ; m $ y, is a sequence to skip.
    if (introducer == Introducer::csi && pos > 2 && pos < size && input[pos] == '$' && is_number(parameters)) {
        return key_of_sequence({introducer, parameters, false, '$', pos + 1, escaped}, facts);
    }
    bool has_intermediates = false;
    while (pos < size && is_intermediate(input[pos])) {
        ++pos;
        has_intermediates = true;
    }
    if (pos == size) return unfinished(size, size, Within::control_sequence, front_is_final, false);
    if (!is_final(input[pos])) return esc_key(pos);  // a fragment, as above
    if (introducer == Introducer::csi && pos == 2 && input[pos] == 'M') return decode_mouse_report(input, facts, escaped);
    return key_of_sequence({introducer, parameters, has_intermediates, input[pos], pos + 1, escaped}, facts);
}

// The PC's Alt code of a character key typed with Alt, or 0 where the PC keyboard has none.
int alt_scan_code(unsigned char c, const KeyboardFacts& facts) {
    constexpr const char* letter_rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    constexpr int row_starts[] = {16, 30, 44};
    const unsigned char lower = (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; letter_rows[row][i] != '\0'; ++i) {
            if (static_cast<unsigned char>(letter_rows[row][i]) == lower) return row_starts[row] + i;
        }
    }
    if (c >= '1' && c <= '9') return 120 + (c - '1');
    if (c == '0') return 129;
    if (c == '-') return 130;
    if (c == '=') return 131;
    if (c == 13 || (c == 10 && facts.line_feed_is_enter)) return 28;  // Enter
    if (c == 8 || static_cast<int>(c) == facts.erase_byte) return 14;  // Backspace
    return 0;
}

DecodedKey decode_key_at_front(std::span<const unsigned char> input, bool front_is_final, const KeyboardFacts& facts);

// ESC followed by a key on a terminal: that key with Alt.
DecodedKey decode_alt_key(std::span<const unsigned char> input, bool front_is_final, const KeyboardFacts& facts) {
    const std::span<const unsigned char> rest = input.subspan(1);
    if (rest[0] == esc) {
        // ESC ESC [ A: Alt and a cursor, editing or function key. An ESC followed by anything
        // else that ESC begins is the Esc key, and what follows is read afresh.
        if (rest.size() == 1 || (rest[1] != '[' && rest[1] != 'O')) return esc_key(1);
        const DecodedKey inner = decode_sequence(rest, front_is_final, facts, true);
        if (inner.status == DecodeStatus::need_more) return inner;
        if (inner.status == DecodeStatus::key && !(inner.key.prefix < 0 && inner.key.code == esc)) {
            return key_of(inner.key, inner.used + 1);
        }
        return esc_key(1);
    }
    const int scan_code = alt_scan_code(rest[0], facts);
    if (scan_code != 0) return key_of({0, scan_code}, 2);
    // No Alt code on the PC: the plain key.
    const DecodedKey inner = decode_key_at_front(rest, front_is_final, facts);
    if (inner.status == DecodeStatus::need_more) return inner;
    return {inner.status, inner.used + 1, inner.key, inner.within};
}

// Input that begins with ESC.
DecodedKey decode_escape(std::span<const unsigned char> input, bool front_is_final, const KeyboardFacts& facts) {
    const std::size_t size = input.size();
    if (size == 1) return facts.escape_is_alt && !front_is_final ? DecodedKey{} : esc_key(1);
    // On a terminal, ESC [ and ESC O alone (or with the introducer of a control string)
    // whose time is up are Alt with that key.
    if (facts.escape_is_alt && size == 2 && front_is_final) return decode_alt_key(input, front_is_final, facts);
    if (begins_control_string(input[1])) {
        const DecodedKey string = skip_control_string(input, 2, front_is_final, false);
        // Cut short on a terminal: no string but Alt and a key, and the keys typed after it.
        const bool cut_short = string.status == DecodeStatus::key && string.used == size && front_is_final;
        return cut_short && facts.escape_is_alt ? decode_alt_key(input, front_is_final, facts) : string;
    }
    if (input[1] == '[' || input[1] == 'O') return decode_sequence(input, front_is_final, facts, false);
    return facts.escape_is_alt ? decode_alt_key(input, front_is_final, facts) : esc_key(1);
}

// Input that begins with a byte from 0x80 up, in a UTF-8 locale.
DecodedKey decode_utf8_key(std::span<const unsigned char> input, bool front_is_final) {
    using Kind = detail::Utf8Character::Kind;
    const detail::Utf8Character c =
        detail::decode_utf8({reinterpret_cast<const char*>(input.data()), input.size()});
    if (c.kind == Kind::incomplete) return front_is_final ? nothing(c.length) : DecodedKey{};
    if (c.kind == Kind::invalid) return nothing(c.length);
    const int byte = detail::cp850_of_unicode(c.value);
    if (byte < 0) return nothing(c.length);
    return character(byte, c.length);
}

DecodedKey decode_key_at_front(std::span<const unsigned char> input, bool front_is_final, const KeyboardFacts& facts) {
    const unsigned char first = input[0];
    if (first == esc) return decode_escape(input, front_is_final, facts);
    if (first >= 0x80 && facts.charset == InputCharset::utf8) return decode_utf8_key(input, front_is_final);
    if (static_cast<int>(first) == facts.erase_byte) return key_of({-1, 8}, 1);
    if (first == '\n' && facts.line_feed_is_enter) return key_of({-1, 13}, 1);
    if (first >= 0x80 && (facts.charset == InputCharset::latin1 || facts.charset == InputCharset::latin9)) {
        const int byte = detail::cp850_of_byte(
            first, facts.charset == InputCharset::latin1 ? detail::Charset::latin1 : detail::Charset::latin9);
        return byte < 0 ? nothing(1) : character(byte, 1);
    }
    return character(first, 1);
}

}  // namespace

DecodedKey decode_key(std::span<const unsigned char> input, bool front_is_final, const KeyboardFacts& facts,
                      Within within) noexcept {
    switch (within) {
    case Within::control_sequence: return skip_control_sequence(input, front_is_final);
    case Within::control_string: return skip_control_string(input, 0, front_is_final, true);
    case Within::nothing: break;
    }
    if (input.empty()) return {};
    return decode_key_at_front(input, front_is_final, facts);
}

}  // namespace console::platform

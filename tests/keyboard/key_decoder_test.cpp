#include "console/platform/key_decoder.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/keyboard/decode_support.h"

namespace {

using namespace decode_support;
using console::platform::decode_key;

struct KeyCase {
    const char* name;  // the test's name: letters and digits only
    std::string_view input;
    std::vector<int> values;  // what read_key delivers, in order
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

std::string name_of(const testing::TestParamInfo<KeyCase>& row) { return row.param.name; }

class TerminalKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(TerminalKeys, ArriveAsPcKeyValues) { EXPECT_EQ(decode_all(GetParam().input), GetParam().values); }

INSTANTIATE_TEST_SUITE_P(
    Xterm, TerminalKeys,
    testing::Values(KeyCase{"Up", "\x1b[A", {224, 72}}, KeyCase{"Down", "\x1b[B", {224, 80}},
                    KeyCase{"Right", "\x1b[C", {224, 77}}, KeyCase{"Left", "\x1b[D", {224, 75}},
                    KeyCase{"Home", "\x1b[H", {224, 71}}, KeyCase{"End", "\x1b[F", {224, 79}},
                    KeyCase{"UpApplicationMode", "\x1bOA", {224, 72}},
                    KeyCase{"LeftApplicationMode", "\x1bOD", {224, 75}},
                    KeyCase{"HomeApplicationMode", "\x1bOH", {224, 71}},
                    KeyCase{"EndApplicationMode", "\x1bOF", {224, 79}},
                    KeyCase{"Insert", "\x1b[2~", {224, 82}}, KeyCase{"Delete", "\x1b[3~", {224, 83}},
                    KeyCase{"PageUp", "\x1b[5~", {224, 73}}, KeyCase{"PageDown", "\x1b[6~", {224, 81}},
                    KeyCase{"F1", "\x1bOP", {0, 59}}, KeyCase{"F2", "\x1bOQ", {0, 60}},
                    KeyCase{"F3", "\x1bOR", {0, 61}}, KeyCase{"F4", "\x1bOS", {0, 62}},
                    KeyCase{"F5", "\x1b[15~", {0, 63}}, KeyCase{"F6", "\x1b[17~", {0, 64}},
                    KeyCase{"F7", "\x1b[18~", {0, 65}}, KeyCase{"F8", "\x1b[19~", {0, 66}},
                    KeyCase{"F9", "\x1b[20~", {0, 67}}, KeyCase{"F10", "\x1b[21~", {0, 68}},
                    KeyCase{"F11", "\x1b[23~", {0, 133}}, KeyCase{"F12", "\x1b[24~", {0, 134}},
                    KeyCase{"ShiftTab", "\x1b[Z", {0, 15}}),
    name_of);

// Modifier parameter m = 1 + Shift 1 + Alt 2 + Ctrl 4 (+ Meta 8, read as Alt).
INSTANTIATE_TEST_SUITE_P(
    XtermModifiers, TerminalKeys,
    testing::Values(KeyCase{"ShiftUpIsUp", "\x1b[1;2A", {224, 72}},
                    KeyCase{"AltUp", "\x1b[1;3A", {224, 152}}, KeyCase{"CtrlUp", "\x1b[1;5A", {224, 141}},
                    KeyCase{"CtrlDown", "\x1b[1;5B", {224, 145}},
                    KeyCase{"CtrlRight", "\x1b[1;5C", {224, 116}},
                    KeyCase{"CtrlLeft", "\x1b[1;5D", {224, 115}},
                    KeyCase{"CtrlHome", "\x1b[1;5H", {224, 119}}, KeyCase{"CtrlEnd", "\x1b[1;5F", {224, 117}},
                    KeyCase{"AltEnd", "\x1b[1;3F", {224, 159}},
                    KeyCase{"CtrlInsert", "\x1b[2;5~", {224, 146}},
                    KeyCase{"CtrlDelete", "\x1b[3;5~", {224, 147}},
                    KeyCase{"AltDelete", "\x1b[3;3~", {224, 163}},
                    KeyCase{"CtrlPageUp", "\x1b[5;5~", {224, 132}},
                    KeyCase{"CtrlPageDown", "\x1b[6;5~", {224, 118}},
                    KeyCase{"AltPageDown", "\x1b[6;3~", {224, 161}},
                    KeyCase{"ShiftF1", "\x1b[1;2P", {0, 84}}, KeyCase{"CtrlF1", "\x1b[1;5P", {0, 94}},
                    KeyCase{"AltF4", "\x1b[1;3S", {0, 107}}, KeyCase{"ShiftF5", "\x1b[15;2~", {0, 88}},
                    KeyCase{"CtrlF10", "\x1b[21;5~", {0, 103}}, KeyCase{"AltF10", "\x1b[21;3~", {0, 113}},
                    KeyCase{"ShiftF11", "\x1b[23;2~", {0, 135}},
                    KeyCase{"CtrlF12", "\x1b[24;5~", {0, 138}}, KeyCase{"AltF12", "\x1b[24;3~", {0, 140}},
                    KeyCase{"CtrlShiftRightCountsAsCtrl", "\x1b[1;6C", {224, 116}},
                    KeyCase{"CtrlAltDownCountsAsAlt", "\x1b[1;7B", {224, 160}},
                    KeyCase{"MetaUpCountsAsAlt", "\x1b[1;9A", {224, 152}},
                    KeyCase{"ShiftF1OldSs3Form", "\x1bO2P", {0, 84}},
                    KeyCase{"CtrlUpOldSs3Form", "\x1bO5A", {224, 141}}),
    name_of);

INSTANTIATE_TEST_SUITE_P(
    LinuxConsole, TerminalKeys,
    testing::Values(KeyCase{"Home", "\x1b[1~", {224, 71}}, KeyCase{"End", "\x1b[4~", {224, 79}},
                    KeyCase{"F1", "\x1b[[A", {0, 59}}, KeyCase{"F2", "\x1b[[B", {0, 60}},
                    KeyCase{"F3", "\x1b[[C", {0, 61}}, KeyCase{"F4", "\x1b[[D", {0, 62}},
                    KeyCase{"F5", "\x1b[[E", {0, 63}}, KeyCase{"ShiftF3", "\x1b[25~", {0, 86}},
                    KeyCase{"ShiftF5", "\x1b[28~", {0, 88}}, KeyCase{"ShiftF10", "\x1b[34~", {0, 93}}),
    name_of);

// rxvt marks modifiers by the final byte: '$' Shift, '^' Ctrl, '@' Ctrl+Shift.
INSTANTIATE_TEST_SUITE_P(
    Rxvt, TerminalKeys,
    testing::Values(KeyCase{"Home", "\x1b[7~", {224, 71}}, KeyCase{"End", "\x1b[8~", {224, 79}},
                    KeyCase{"F1", "\x1b[11~", {0, 59}}, KeyCase{"F4", "\x1b[14~", {0, 62}},
                    KeyCase{"ShiftUp", "\x1b[a", {224, 72}}, KeyCase{"ShiftLeft", "\x1b[d", {224, 75}},
                    KeyCase{"CtrlUp", "\x1bOa", {224, 141}}, KeyCase{"CtrlRight", "\x1bOc", {224, 116}},
                    KeyCase{"CtrlHome", "\x1b[7^", {224, 119}}, KeyCase{"ShiftHome", "\x1b[7$", {224, 71}},
                    KeyCase{"CtrlDelete", "\x1b[3^", {224, 147}}, KeyCase{"CtrlF1", "\x1b[11^", {0, 94}},
                    KeyCase{"ShiftF11", "\x1b[23$", {0, 135}},
                    KeyCase{"CtrlShiftF3CountsAsCtrl", "\x1b[25^", {0, 96}},
                    KeyCase{"CtrlShiftPageUpCountsAsCtrl", "\x1b[5@", {224, 132}}),
    name_of);

INSTANTIATE_TEST_SUITE_P(
    TmuxAndScreen, TerminalKeys,
    testing::Values(KeyCase{"Home", "\x1b[1~", {224, 71}}, KeyCase{"End", "\x1b[4~", {224, 79}},
                    KeyCase{"UpApplicationMode", "\x1bOA", {224, 72}}, KeyCase{"F1", "\x1bOP", {0, 59}},
                    KeyCase{"CtrlLeft", "\x1b[1;5D", {224, 115}}),
    name_of);

INSTANTIATE_TEST_SUITE_P(
    Characters, TerminalKeys,
    testing::Values(KeyCase{"Letter", "a", {'a'}}, KeyCase{"EnterIsCarriageReturn", "\r", {13}},
                    KeyCase{"Tab", "\t", {9}}, KeyCase{"EraseByteIsBackspace", "\x7f", {8}},
                    KeyCase{"CtrlHIsBackspaceToo", "\x08", {8}},
                    KeyCase{"NulIsDropped", std::string_view("\0x", 2), {'x'}},
                    KeyCase{"SeveralKeysInOneRead", "ab\x1b[Bc\x1bOP\r", {'a', 'b', 224, 80, 'c', 0, 59, 13}}),
    name_of);

// The application keypad (set by the toolkit, or left set by another program): its cursor
// and editing keys are those of the PC keypad with NumLock off, the others their character.
INSTANTIATE_TEST_SUITE_P(
    ApplicationKeypad, TerminalKeys,
    testing::Values(KeyCase{"Enter", "\x1bOM", {13}},
                    KeyCase{"InsEndDownPgDn", "\x1bOp\x1bOq\x1bOr\x1bOs", {224, 82, 224, 79, 224, 80, 224, 81}},
                    KeyCase{"LeftFiveRight", "\x1bOt\x1bOu\x1bOv", {224, 75, 224, 77}},
                    KeyCase{"HomeUpPgUp", "\x1bOw\x1bOx\x1bOy", {224, 71, 224, 72, 224, 73}},
                    KeyCase{"Del", "\x1bOn", {224, 83}},
                    KeyCase{"Operators", "\x1bOj\x1bOk\x1bOm\x1bOo", {'*', '+', '-', '/'}},
                    KeyCase{"CtrlIns", "\x1bO5p" "x", {224, 146, 'x'}},
                    KeyCase{"ModifiedOperatorIsNoCharacter", "\x1bO5kx", {'x'}},
                    // qterminal sends its keypad as ESC [ O and the letter
                    KeyCase{"QterminalFiveIsNoKey", "\x1b[OEx", {'x'}},
                    KeyCase{"QterminalUpAndEnter", "\x1b[OA\x1b[OM", {224, 72, 13}},
                    KeyCase{"FocusOutIsNoKey", "\x1b[O\x1b[Ix", {'x'}}),
    name_of);

// Unknown sequences are swallowed whole; the keys around them are untouched.
INSTANTIATE_TEST_SUITE_P(
    UnknownSequences, TerminalKeys,
    testing::Values(KeyCase{"UnknownNumber", "a\x1b[99~b", {'a', 'b'}},
                    KeyCase{"PasteMarker", "\x1b[200~x\x1b[201~", {'x'}},
                    KeyCase{"KeypadFive", "\x1b[Ex", {'x'}},
                    KeyCase{"LinuxConsoleKeypadFive", "\x1b[Gx", {'x'}},
                    KeyCase{"UnknownFinalByte", "\x1bOzx", {'x'}},
                    KeyCase{"UnknownLinuxFunctionKey", "\x1b[[Zx", {'x'}},
                    KeyCase{"PrivateParameters", "\x1b[?1;2cx", {'x'}},
                    KeyCase{"CsiU", "\x1b[97;5ux", {'x'}},
                    KeyCase{"IntermediateByte", "\x1b[1 qx", {'x'}},
                    KeyCase{"ThreeParameters", "\x1b[1;5;2Ax", {'x'}},
                    KeyCase{"ModifierNoTerminalSends", "\x1b[1;99Ax", {'x'}},
                    KeyCase{"NoPcCodeForCtrlShiftTab", "\x1b[1;6Zx", {'x'}},
                    KeyCase{"HugeNumber", "\x1b[99999999999999999999~x", {'x'}},
                    KeyCase{"NineParameters", "\x1b[1;2;3;4;5;6;7;8;9~x", {'x'}}),
    name_of);

// What terminals send on their own (replies to queries, reports) is no key, however long,
// and the key typed after it arrives untouched.
const std::string long_csi = "\x1b[" + std::string(98, '1') + "~x";
const std::string long_osc = "\x1b]2;" + std::string(300, 't') + "\x07x";
const std::string long_dcs = "\x1bP" + std::string(100, 'q') + "\x1b\\x";
const std::string long_osc_cut_short = "\x1b]2;" + std::string(100, 't');

INSTANTIATE_TEST_SUITE_P(
    TerminalReplies, TerminalKeys,
    testing::Values(KeyCase{"CursorPositionReport", "\x1b[12;40Rx", {'x'}},
                    KeyCase{"CursorPositionReportInRowOne", "\x1b[1;1Rx", {'x'}},
                    KeyCase{"ShiftF3IsStillAKey", "\x1b[1;2R", {0, 86}},
                    KeyCase{"PrimaryDeviceAttributes", "\x1b[?64;1;2;6;9;15;18;21;22cx", {'x'}},
                    KeyCase{"SecondaryDeviceAttributes", "\x1b[>41;354;0cx", {'x'}},
                    KeyCase{"OscEndedByBel", "\x1b]11;rgb:0000/0000/0000\x07x", {'x'}},
                    KeyCase{"OscEndedBySt", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\x", {'x'}},
                    KeyCase{"Dcs", "\x1bP1$r0m\x1b\\x", {'x'}},
                    // mode reports end in '$ y', unlike rxvt's Shift keys ESC [ n $
                    KeyCase{"PrivateModeReport", "\x1b[?2026;2$yx", {'x'}},
                    KeyCase{"AnsiModeReport", "\x1b[4;2$yx", {'x'}},
                    KeyCase{"ApcAndPm", "\x1b_abc\x1b\\\x1b^def\x1b\\x", {'x'}},
                    KeyCase{"X10Mouse", "\x1b[M !!x", {'x'}},
                    KeyCase{"X10MouseFarRight", "\x1b[M#\xe0\xc3x", {'x'}},
                    KeyCase{"SgrMousePressAndRelease", "\x1b[<0;10;5M\x1b[<0;10;5mx", {'x'}},
                    KeyCase{"LongCsi", long_csi, {'x'}},
                    KeyCase{"LongOsc", long_osc, {'x'}},
                    KeyCase{"LongDcs", long_dcs, {'x'}},
                    KeyCase{"ReplyBeforeAKey", "\x1b[?1;2c\x1b[A", {224, 72}},
                    // cut short: the Esc rule
                    KeyCase{"OscCutShort", "\x1b]0;title", {waits, 27}},
                    KeyCase{"LongOscCutShort", long_osc_cut_short, {waits, 27}},
                    KeyCase{"OscBrokenOffByAKey", "\x1b]0;ti\x1b[A", {27, 224, 72}},
                    // a mouse report comes in one write: without its three bytes ESC [ M is
                    // Esc, and what follows is keys
                    KeyCase{"X10MouseCutShortIsEscAndKeys", "\x1b[M !", {27, ' ', '!'}},
                    KeyCase{"X10MouseBrokenOffByAKey", "\x1b[M\x1b[B", {27, 224, 80}},
                    KeyCase{"X10MouseWithAControlByteIsNoReport", "\x1b[M \r!", {27, ' ', 13, '!'}}),
    name_of);

// ESC alone is the Esc key; only ESC [ and ESC O begin a sequence.
INSTANTIATE_TEST_SUITE_P(
    Escape, TerminalKeys,
    testing::Values(KeyCase{"AtTheEndOfTheInput", "\x1b", {27}},
                    KeyCase{"AfterAKey", "ab\x1b", {'a', 'b', 27}},
                    KeyCase{"FollowedByALetterIsTwoKeys", "\x1bx", {27, 'x'}},
                    KeyCase{"Twice", "\x1b\x1b", {27, 27}},
                    KeyCase{"BeforeASequence", "\x1b\x1b[A", {27, 224, 72}},
                    KeyCase{"BeforeEnter", "\x1b\r", {27, 13}},
                    KeyCase{"CsiFragmentWaitsThenIsEsc", "\x1b[", {waits, 27}},
                    KeyCase{"Ss3FragmentWaitsThenIsEsc", "\x1bO", {waits, 27}},
                    KeyCase{"FragmentWithParametersIsDropped", "\x1b[1;5", {waits, 27}},
                    KeyCase{"LinuxFragment", "\x1b[[", {waits, 27}},
                    KeyCase{"FragmentBrokenOffByEnter", "\x1b[\rx", {27, 13, 'x'}},
                    KeyCase{"FragmentBrokenOffBySequence", "\x1b[1;\x1b[B", {27, 224, 80}},
                    KeyCase{"LinuxFragmentBrokenOff", "\x1b[[\x1b", {27, 27}}),
    name_of);

// UTF-8 characters become their code page 850 byte.
INSTANTIATE_TEST_SUITE_P(
    Utf8, TerminalKeys,
    testing::Values(KeyCase{"SmallAUmlaut", "\xc3\xa4", {0x84}}, KeyCase{"CapitalAUmlaut", "\xc3\x84", {0x8e}},
                    KeyCase{"SmallOUmlaut", "\xc3\xb6", {0x94}}, KeyCase{"SmallUUmlaut", "\xc3\xbc", {0x81}},
                    KeyCase{"SharpS", "\xc3\x9f", {0xe1}}, KeyCase{"Pound", "\xc2\xa3", {0x9c}},
                    KeyCase{"ThreeByteLightShade", "\xe2\x96\x91", {0xb0}},
                    KeyCase{"UmlautsInARow", "\xc3\xa4\xc3\xb6x", {0x84, 0x94, 'x'}},
                    KeyCase{"EuroHasNoByte", "\xe2\x82\xac" "x", {'x'}},
                    KeyCase{"FourByteHasNoByte", "\xf0\x9f\x98\x80" "x", {'x'}},
                    KeyCase{"CapitalOAcuteWouldBePrefix224", "\xc3\x93" "x", {'x'}},
                    KeyCase{"LeadByteBrokenOff", "\xc3x", {'x'}},
                    KeyCase{"LeadByteBeforeEsc", "\xe2\x82\x1b[A", {224, 72}},
                    KeyCase{"StrayContinuationByte", "\xa4x", {'x'}},
                    KeyCase{"OverlongSlash", "\xc0\xaf" "x", {'x'}},
                    KeyCase{"OverlongThreeBytes", "\xe0\x80\xaf" "x", {'x'}},
                    KeyCase{"Surrogate", "\xed\xa0\x80" "x", {'x'}},
                    KeyCase{"PastUnicode", "\xf4\x90\x80\x80" "x", {'x'}},
                    KeyCase{"IncompleteWaitsThenIsDropped", "\xe2\x96", {waits}}),
    name_of);

// On a terminal, Alt with a key arrives as ESC and the key's bytes in one write (urxvt, st,
// xterm asked for it): the key with Alt, its PC Alt code where the PC keyboard has one.
class AltOnATerminal : public testing::TestWithParam<KeyCase> {};

TEST_P(AltOnATerminal, ArrivesAsThePcAltKey) { EXPECT_EQ(decode_all(GetParam().input, alt_terminal), GetParam().values); }

INSTANTIATE_TEST_SUITE_P(
    EscapePrefix, AltOnATerminal,
    testing::Values(KeyCase{"Up", "\x1b\x1b[A", {224, 152}}, KeyCase{"Down", "\x1b\x1b[B", {224, 160}},
                    KeyCase{"LeftApplicationMode", "\x1b\x1bOD", {224, 155}},
                    KeyCase{"RxvtHome", "\x1b\x1b[7~", {224, 151}}, KeyCase{"Delete", "\x1b\x1b[3~", {224, 163}},
                    KeyCase{"PageDown", "\x1b\x1b[6~", {224, 161}}, KeyCase{"F1", "\x1b\x1bOP", {0, 104}},
                    KeyCase{"RxvtF1", "\x1b\x1b[11~", {0, 104}}, KeyCase{"F12", "\x1b\x1b[24~", {0, 140}},
                    KeyCase{"RxvtCtrlUp", "\x1b\x1bOa", {224, 152}},
                    KeyCase{"KeypadHome", "\x1b\x1bOw", {224, 151}},
                    KeyCase{"ShiftTabHasNoAltCode", "\x1b\x1b[Z", {0, 15}},
                    KeyCase{"LettersBothCases", "\x1b" "a\x1b" "A\x1bx\x1bq\x1bm\x1bl", {0, 30, 0, 30, 0, 45, 0, 16, 0, 50, 0, 38}},
                    KeyCase{"Digits", "\x1b" "1\x1b" "9\x1b" "0", {0, 120, 0, 128, 0, 129}},
                    KeyCase{"MinusAndEquals", "\x1b-\x1b=", {0, 130, 0, 131}},
                    KeyCase{"Backspace", "\x1b\x7f\x1b\x08", {0, 14, 0, 14}},
                    KeyCase{"Enter", "\x1b\r", {0, 28}},
                    KeyCase{"NoPcCodeGivesThePlainKey", "\x1b\t\x1b,\x1b\x01", {9, ',', 1}},
                    KeyCase{"Umlaut", "\x1b\xc3\xa4", {0x84}},
                    KeyCase{"InARowWithOtherKeys", "a\x1b" "b\x1b[Bc", {'a', 0, 48, 224, 80, 'c'}}),
    name_of);

// An ESC not followed at once by a key stays Esc: alone it waits for the rest (the keyboard
// gives it the sequence time-out), then is the Esc key.
INSTANTIATE_TEST_SUITE_P(
    LoneEscape, AltOnATerminal,
    testing::Values(KeyCase{"Alone", "\x1b", {waits, 27}}, KeyCase{"AfterAKey", "a\x1b", {'a', waits, 27}},
                    KeyCase{"Twice", "\x1b\x1b", {27, waits, 27}},
                    KeyCase{"BeforeAnUnknownSequence", "\x1b\x1b[99~x", {27, 'x'}},
                    KeyCase{"BeforeAReply", "\x1b\x1b[?1;2cx", {27, 'x'}},
                    KeyCase{"BeforeAMouseReport", "\x1b\x1b[M !!x", {27, 'x'}},
                    KeyCase{"BeforeAFragment", "\x1b\x1b[1;", {waits, 27, waits, 27}},
                    KeyCase{"CsiFragmentIsEsc", "\x1b[1;", {waits, 27}},
                    // alone when the time is up: Alt and the introducer's key
                    KeyCase{"AltBracket", "\x1b[", {waits, '['}}, KeyCase{"AltO", "\x1bO", {waits, 0, 24}},
                    KeyCase{"AltP", "\x1bP", {waits, 0, 25}},
                    KeyCase{"ControlStringCutShortLeavesItsKeys", "\x1b]ab", {waits, ']', 'a', 'b'}},
                    KeyCase{"RepliesStayNoKeys", "\x1b[12;40R\x1b]11;rgb:0/0/0\x07x", {'x'}},
                    KeyCase{"MouseReport", "\x1b[M !!x", {'x'}}),
    name_of);

// st, in the mode it starts in (a terminal that ignores the keypad-transmit request).
class StKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(StKeys, ArriveAsPcKeyValues) { EXPECT_EQ(decode_all(GetParam().input, st_terminal), GetParam().values); }

INSTANTIATE_TEST_SUITE_P(
    DefaultMode, StKeys,
    testing::Values(KeyCase{"Delete", "\x1b[P", {224, 83}}, KeyCase{"Insert", "\x1b[4h", {224, 82}},
                    KeyCase{"CtrlDelete", "\x1b[M", {224, 147}},
                    KeyCase{"CtrlDeleteThenKeys", "\x1b[Mab", {224, 147, 'a', 'b'}},
                    KeyCase{"CtrlDeleteTwice", "\x1b[M\x1b[M", {224, 147, 224, 147}},
                    KeyCase{"CtrlInsert", "\x1b[L", {224, 146}}, KeyCase{"CtrlEnd", "\x1b[J", {224, 117}},
                    KeyCase{"ShiftHome", "\x1b[2J", {224, 71}}, KeyCase{"ShiftEnd", "\x1b[K", {224, 79}},
                    KeyCase{"ShiftDelete", "\x1b[2K", {224, 83}}, KeyCase{"ShiftInsert", "\x1b[4l", {224, 82}},
                    KeyCase{"AltDelete", "\x1b\x1b[P", {224, 163}},
                    KeyCase{"F1", "\x1bOP", {0, 59}}, KeyCase{"ShiftF1", "\x1b[1;2P", {0, 84}},
                    KeyCase{"KeypadTransmitDelete", "\x1b[3~", {224, 83}},
                    KeyCase{"MouseReport", "\x1b[M !!x", {'x'}}),
    name_of);

// The same sequences elsewhere keep their meaning there, or are no key.
TEST(KeyDecoder, ReadsStsSequencesOnlyWhereTheTerminalIsSt) {
    EXPECT_EQ(decode_all("\x1b[P", alt_terminal), (std::vector<int>{0, 59}));
    EXPECT_EQ(decode_all("\x1b[4hx\x1b[Jy\x1b[2Kz", alt_terminal), (std::vector<int>{'x', 'y', 'z'}));
    EXPECT_EQ(decode_all("\x1b[Mab", alt_terminal), (std::vector<int>{27, 'a', 'b'}));
}

// An Alt key as it arrives must never wait: its bytes come in one write.
TEST(KeyDecoder, TakesAnAltKeyWithoutWaiting) {
    for (const std::string_view input : {"\x1b\x1b[A", "\x1bx", "\x1b\x7f", "\x1b\x1bOP", "\x1b\xc3\xa4"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(input)));
        const auto front = decode_key(bytes_of(input), false, alt_terminal);
        EXPECT_EQ(front.status, DecodeStatus::key);
        EXPECT_EQ(front.used, input.size());
    }
}

TEST(KeyDecoder, ReadsBytesAsTheyAreInALocaleWithoutUtf8) {
    EXPECT_EQ(decode_all("\xe4\x81", byte_terminal), (std::vector<int>{0xe4, 0x81}));
    EXPECT_EQ(decode_all("\xc3\xa4", byte_terminal), (std::vector<int>{0xc3, 0xa4}));
    EXPECT_EQ(decode_all("\xe0x", byte_terminal), (std::vector<int>{'x'}));  // 224 would be a prefix
    EXPECT_EQ(decode_all("\x1b[A", byte_terminal), (std::vector<int>{224, 72}));
}

// A Latin-1 or Latin-9 terminal's keyboard: each byte its character, as the code page has it.
TEST(KeyDecoder, ReadsLatinBytesAsTheirCodePageCharacters) {
    const KeyboardFacts latin1{-1, InputCharset::latin1};
    const KeyboardFacts latin9{-1, InputCharset::latin9};
    // ä Ö ü ß É in Latin-1 are 0xE4 0xD6 0xFC 0xDF 0xC9; in code page 850 0x84 0x99 0x81 0xE1 0x90.
    EXPECT_EQ(decode_all("\xe4\xd6\xfc\xdf\xc9" "a", latin1), (std::vector<int>{0x84, 0x99, 0x81, 0xe1, 0x90, 'a'}));
    EXPECT_EQ(decode_all("\xe4\xd6\xfc\xdf\xc9" "a", latin9), (std::vector<int>{0x84, 0x99, 0x81, 0xe1, 0x90, 'a'}));
    // ¤ is in code page 850 (0xCF); Latin-9's euro sign in its place is not, nor is a C1 control.
    EXPECT_EQ(decode_all("\xa4\x9bx", latin1), (std::vector<int>{0xcf, 'x'}));
    EXPECT_EQ(decode_all("\xa4\x9bx", latin9), (std::vector<int>{'x'}));
}

// In raw mode a terminal's line feed comes from Ctrl+J or from an Enter that sends it (alacritty's
// keypad Enter): Enter, also with Alt. From a pipe it stays a line feed.
TEST(KeyDecoder, TakesATerminalsLineFeedAsEnter) {
    KeyboardFacts raw_terminal = alt_terminal;
    raw_terminal.line_feed_is_enter = true;
    EXPECT_EQ(decode_all("a\nb", raw_terminal), (std::vector<int>{'a', 13, 'b'}));
    EXPECT_EQ(decode_all("\x1b\n", raw_terminal), (std::vector<int>{0, 28}));
    EXPECT_EQ(decode_all("a\nb"), (std::vector<int>{'a', 10, 'b'}));
    EXPECT_EQ(decode_all("\x1b\n", alt_terminal), (std::vector<int>{10}));
}

TEST(KeyDecoder, TakesTheTerminalsEraseByteAsBackspace) {
    struct Case {
        int erase_byte;
        std::string_view input;
        std::vector<int> values;
    };
    const Case cases[] = {
        {127, "\x7f\x08", {8, 8}},
        {8, "\x7f\x08", {127, 8}},  // a terminal that erases with Ctrl+H: DEL is a character
        {-1, "\x7f", {127}},        // no erase character
        {21, "\x15", {8}},          // whatever the user chose
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "erase byte " << c.erase_byte);
        EXPECT_EQ(decode_all(c.input, {c.erase_byte, InputCharset::utf8}), c.values);
    }
}

// A sequence of any family, cut anywhere after its ESC, is no key yet: the decoder asks
// for the rest instead of taking the front for a key of its own.
TEST(KeyDecoder, WaitsForTheRestOfACutSequence) {
    const std::string_view sequences[] = {
        "\x1b[A",  "\x1bOA",    "\x1b[3~",  "\x1b[15~",   "\x1b[1;5A", "\x1b[24;3~", "\x1b[[E",
        "\x1bO2P", "\x1b[7$",   "\x1b[11^", "\x1b[200~",  "\x1b[?1;2c", "\xc3\xa4",  "\xe2\x96\x91",
        "\xf0\x9f\x98\x80", "\x1b]0;t\x07", "\x1bP1$r\x1b\\",
    };
    for (const std::string_view whole : sequences) {
        const std::size_t start = whole[0] == '\x1b' ? 2 : 1;  // ESC alone is the Esc key
        for (std::size_t cut = start; cut < whole.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(whole)) << " cut at " << cut);
            const auto front = decode_key(bytes_of(whole.substr(0, cut)), false, utf8_terminal);
            EXPECT_EQ(front.status, DecodeStatus::need_more);
            EXPECT_EQ(front.used, 0U);
        }
        const auto front = decode_key(bytes_of(whole), false, utf8_terminal);
        EXPECT_NE(front.status, DecodeStatus::need_more);
        EXPECT_EQ(front.used, whole.size());
    }
}

// Input that arrives in pieces decodes as if it had come at once, as long as no piece ends
// with an ESC (which is the Esc key when nothing follows it yet).
TEST(KeyDecoder, GivesTheSameKeysForInputArrivingInPieces) {
    const std::string_view input =
        "a\x1b[A\x1bOP\x1b[[B\x1b[1;5C\x1b[24;2~\xc3\xa4\x1b[7^\xe2\x96\x91\x1b[99~z\x1bx\x7f\r";
    const std::vector<int> at_once = decode_all(input);
    for (std::size_t piece = 1; piece <= 7; ++piece) {
        SCOPED_TRACE(testing::Message() << "pieces of " << piece << " bytes");
        std::vector<int> values;
        std::string pending;
        std::size_t next = 0;
        while (next < input.size()) {
            std::size_t take = std::min(piece, input.size() - next);
            while (input[next + take - 1] == '\x1b' && next + take < input.size()) ++take;
            pending.append(input.substr(next, take));
            next += take;
            for (;;) {
                const auto front = decode_key(bytes_of(pending), false, utf8_terminal);
                if (front.status == DecodeStatus::need_more) break;
                if (front.status == DecodeStatus::key) append_key(values, front.key);
                pending.erase(0, front.used);
            }
        }
        EXPECT_EQ(pending, "");
        EXPECT_EQ(values, at_once);
    }
}

}  // namespace

/*
 * Checks which key events KeyDecoder makes of the bytes a terminal sends. A table pairs byte
 * strings with events; its rows are decoded whole and again cut into pieces, and a wait at the end
 * brings out what the decoder still holds. The tests after the table drive a decoder by hand,
 * because their results depend on how much time passes between bytes or on sequences added
 * beforehand. Time is a number handed to the decoder, so nothing sleeps. Each decoding starts with
 * a new decoder, since held bytes, an open paste and added sequences live inside it.
 */
#include "host/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/cases.h"

namespace host::term {

// Stands in host::term itself, beside KeyEvent, and not in the unnamed namespace below: gtest
// finds it by argument-dependent lookup, which does not look in there. Without it a failure would
// show raw bytes.
std::ostream& operator<<(std::ostream& os, const KeyEvent& e) {
  char text[32];
  switch (e.kind) {
    case KeyEvent::kBreak:
      os << "break";
      break;
    case KeyEvent::kRedraw:
      os << "redraw";
      break;
    case KeyEvent::kPasteEnd:
      os << "paste end";
      break;
    default:
      std::snprintf(text, sizeof text, "{%02Xh,%02Xh", e.key.ch, e.key.scan);
      os << text;
      // The character is shown when there is one, so é reads {82h,00h,U+00E9} and F1 just
      // {3Bh,00h} with the two numbers the other way round: {00h,3Bh}.
      if (e.key.code != 0) {
        std::snprintf(text, sizeof text, ",U+%04X", static_cast<unsigned>(e.key.code));
        os << text;
      }
      os << (e.key.form_tail ? ",tail}" : "}");
  }
  return os << (e.pasted ? " pasted" : "") << (e.row_end ? " row end" : "");
}

namespace {

using namespace std::string_literals;

// A plain typed key: no character beyond ASCII, not pasted.
KeyEvent K(uint8_t ch, uint8_t scan) {
  return {KeyEvent::kKey, {ch, scan}, false};
}
// A key that gives no character, told by its scan code alone: X(0x3B) is F1.
KeyEvent X(uint8_t scan) {
  return K(0, scan);
}
// A character beyond ASCII: its PC form's first key, carrying it.
KeyEvent C(uint8_t ch, uint8_t scan, char32_t code) {
  // The scan code is 0 where the character has no key of its own, as in C(0x82, 0, U'é'). A
  // typographic mark has that of its ASCII key instead: 0x28 for the apostrophe.
  return {KeyEvent::kKey, {ch, scan, code}, false};
}
// A character that no key of the PC types.
KeyEvent U(char32_t code) {
  // Both PC numbers are 0, so the code point is all that tells such events apart.
  return C(0, 0, code);
}
// A later key of a typographic mark's ASCII form.
KeyEvent Tail(uint8_t ch, uint8_t scan) {
  // The code is 0 because the first key already carries the mark. An ellipsis is thus one full
  // stop with U+2026 and two tails, and the character appears once.
  return {KeyEvent::kKey, {ch, scan, 0, true}, false};
}
// Takes a copy, so shared constants such as kSpace can be passed without being changed.
KeyEvent Pasted(KeyEvent e) {
  e.pasted = true;
  return e;
}
const KeyEvent kBreak{KeyEvent::kBreak, {}, false};
const KeyEvent kRedraw{KeyEvent::kRedraw, {}, false};
const KeyEvent kPasteEnd{KeyEvent::kPasteEnd, {}, true};
const KeyEvent kEnter = K(0x0D, 0x1C);
const KeyEvent kEsc = K(0x1B, 0x01);
const KeyEvent kTab = K(0x09, 0x0F);
const KeyEvent kBackspace = K(0x08, 0x0E);
const KeyEvent kSpace = K(0x20, 0x39);
// A pasted line's end.
const KeyEvent kRowEnd{KeyEvent::kKey, {0x0D, 0x1C}, true, true};

// Makes the bytes readable in a failure: ESC [ A becomes <1B>[A. A space is written <20>, so that
// it can be seen.
std::string Printable(const std::string& bytes) {
  std::string s;
  // Read as unsigned char: where char is signed, C3h would turn negative, miss its two-digit form
  // and print as FFFFFFC3, cut off by the small buffer.
  for (unsigned char c : bytes) {
    if (c >= 0x21 && c < 0x7F) {
      s += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      s += hex;
    }
  }
  return s;
}

struct Case {
  const char* what;
  // A NUL needs the s suffix, as in "\0a"s, or the string would end before it. Literals are split
  // after \x1b where a hex digit follows, because "\x1ba" would be read as one longer escape.
  std::string bytes;
  // The events in order, those brought out by the final wait included. An empty list means that
  // the bytes are dropped without a key.
  std::vector<KeyEvent> events;
  bool utf8 = true;
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << c.what << ": " << Printable(c.bytes) << (c.utf8 ? "" : " (not UTF-8)");
}

// Feeds the bytes in pieces ending at `cuts`, then lets the wait run out.
std::vector<KeyEvent> Decode(const Case& c, const std::vector<size_t>& cuts) {
  KeyDecoder d(c.utf8);
  std::vector<KeyEvent> out;
  size_t from = 0;
  // The cuts must rise and lie within the bytes, or the unsigned difference wraps. For ESC O P,
  // the cuts 1 and 2 feed three single bytes, the last of them after the loop.
  for (size_t cut : cuts) {
    d.Feed(std::string_view(c.bytes).substr(from, cut - from), out);
    from = cut;
  }
  d.Feed(std::string_view(c.bytes).substr(from), out);
  // A lone ESC, or a sequence that could still go on, is held until this wait. Without it the row
  // of two ESC would come out short.
  d.Elapsed(KeyDecoder::kEscTimeoutMs, out);
  return out;
}

class KeyDecoderTable : public testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTable, GivesTheKeysOfTheBytes) {
  EXPECT_EQ(Decode(GetParam(), {}), GetParam().events);
}

// No time passes between the pieces, so a cut may not change the result. Reads from a terminal can
// end in the middle of a sequence or of a UTF-8 character, and the decoder has to hold the start
// of either.
TEST_P(KeyDecoderTable, GivesTheSameKeysWhateverTheReadsSplit) {
  const Case& c = GetParam();
  for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
    EXPECT_EQ(Decode(c, {cut}), c.events) << "split after byte " << cut;
  }
  // The cuts run from 1 to the size less one. A row of one byte has none and is simply fed whole
  // again.
  std::vector<size_t> every;
  for (size_t cut = 1; cut < c.bytes.size(); ++cut) every.push_back(cut);
  EXPECT_EQ(Decode(c, every), c.events) << "one byte at a time";
}

// The number after the semicolon is 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl. So 8 is the
// three together and gives Alt+F1 (68h), while 6 is Ctrl+Shift and gives Ctrl+F8 (65h). In a paste
// the first tab of a line is an Enter without row_end, and a line break is an Enter with it. Of
// ab, c, d and é between tabs, what remains is ab, Enter, c and the row's end. CR LF is one Enter
// there, but two when typed.
const Case kCases[] = {
    // Function keys of xterm (SS3 F1..F4), vt220/rxvt (ESC [ n ~) and the Linux console.
    {"xterm F1..F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {X(0x3B), X(0x3C), X(0x3D), X(0x3E)}},
    {"vt220 and rxvt F1..F5",
     "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
     {X(0x3B), X(0x3C), X(0x3D), X(0x3E), X(0x3F)}},
    {"Linux console F1..F5",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {X(0x3B), X(0x3C), X(0x3D), X(0x3E), X(0x3F)}},
    {"F6..F10",
     "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {X(0x40), X(0x41), X(0x42), X(0x43), X(0x44)}},
    {"F11 and F12", "\x1b[23~\x1b[24~", {X(0x85), X(0x86)}},
    // Cursor keys.
    {"arrows, normal mode", "\x1b[A\x1b[B\x1b[C\x1b[D", {X(0x48), X(0x50), X(0x4D), X(0x4B)}},
    {"arrows, keypad transmit mode",
     "\x1bOA\x1bOB\x1bOC\x1bOD",
     {X(0x48), X(0x50), X(0x4D), X(0x4B)}},
    {"xterm Home and End", "\x1b[H\x1b[F\x1bOH\x1bOF", {X(0x47), X(0x4F), X(0x47), X(0x4F)}},
    {"tmux, screen, Linux console Home and End", "\x1b[1~\x1b[4~", {X(0x47), X(0x4F)}},
    {"rxvt Home and End", "\x1b[7~\x1b[8~", {X(0x47), X(0x4F)}},
    {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {X(0x52), X(0x53), X(0x49), X(0x51)}},
    // The xterm modifier parameter.
    {"Shift+F1 Alt+F1 Ctrl+F1", "\x1b[1;2P\x1b[1;3P\x1b[1;5P", {X(0x54), X(0x68), X(0x5E)}},
    {"Shift+F6 and Alt+F7", "\x1b[17;2~\x1b[18;3~", {X(0x59), X(0x6E)}},
    {"Ctrl+F5 Ctrl+F10 Alt+F10", "\x1b[15;5~\x1b[21;5~\x1b[21;3~", {X(0x62), X(0x67), X(0x71)}},
    {"Alt wins over Ctrl and Shift", "\x1b[1;8P\x1b[19;6~", {X(0x68), X(0x65)}},
    {"Shift, Ctrl and Alt with F11 and F12",
     "\x1b[23;2~\x1b[24;5~\x1b[24;3~",
     {X(0x87), X(0x8A), X(0x8C)}},
    {"Ctrl+arrows", "\x1b[1;5A\x1b[1;5B\x1b[1;5D\x1b[1;5C", {X(0x8D), X(0x91), X(0x73), X(0x74)}},
    {"Ctrl+Home End PgUp PgDn",
     "\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~",
     {X(0x77), X(0x75), X(0x84), X(0x76)}},
    {"Alt+arrows", "\x1b[1;3A\x1b[1;3B\x1b[1;3D\x1b[1;3C", {X(0x98), X(0xA0), X(0x9B), X(0x9D)}},
    {"Shift+arrows and Shift+Del are the plain keys",
     "\x1b[1;2A\x1b[1;2D\x1b[3;2~",
     {X(0x48), X(0x4B), X(0x53)}},
    {"keypad transmit mode with a modifier", "\x1bO2P\x1bO1;5A", {X(0x54), X(0x8D)}},
    // rxvt's own forms.
    {"rxvt Shift, Ctrl and Ctrl+Shift suffixes",
     "\x1b[2$\x1b[5^\x1b[11^\x1b[23$\x1b[3@",
     {X(0x52), X(0x84), X(0x5E), X(0x87), X(0x93)}},
    {"rxvt and Linux console Shift+F3..F10",
     "\x1b[25~\x1b[29~\x1b[34~",
     {X(0x56), X(0x59), X(0x5D)}},
    {"rxvt Shift+arrows and Ctrl+arrows",
     "\x1b[a\x1b[d\x1bOa\x1bOc",
     {X(0x48), X(0x4B), X(0x8D), X(0x74)}},
    {"rxvt Alt as a second ESC", "\x1b\x1b[A\x1b\x1b[18~\x1b\x1bOP", {X(0x98), X(0x6E), X(0x68)}},
    {"Shift+Tab", "\x1b[Z", {X(0x0F)}},
    {"keypad Enter and digits in application mode",
     "\x1bOM\x1bOp\x1bOy",
     {kEnter, K('0', 0x52), K('9', 0x49)}},
    // The Alt prefix.
    {"Alt+letters",
     "\x1b"
     "a\x1bZ\x1bq\x1bm",
     {X(0x1E), X(0x2C), X(0x10), X(0x32)}},
    {"Alt+digits",
     "\x1b"
     "1\x1b"
     "5\x1b"
     "9\x1b"
     "0",
     {X(0x78), X(0x7C), X(0x80), X(0x81)}},
    {"ESC and a key without an Alt code: Esc, then the key",
     "\x1b-\x1b ",
     {kEsc, K('-', 0x0C), kEsc, kSpace}},
    {"ESC and a control: Esc, then the control",
     "\x1b\r\x1b\x7f",
     {kEsc, kEnter, kEsc, kBackspace}},
    {"two ESC are two Esc", "\x1b\x1b", {kEsc, kEsc}},
    {"three ESC are three Esc", "\x1b\x1b\x1b", {kEsc, kEsc, kEsc}},
    {"ESC ESC and a letter: Esc, then Alt+letter", "\x1b\x1bx", {kEsc, X(0x2D)}},
    {"ESC O alone is Alt+O", "\x1bO", {X(0x18)}},
    {"ESC O and a control: Alt+O, then the control", "\x1bO\r", {X(0x18), kEnter}},
    {"ESC [ alone: Esc, then [", "\x1b[", {kEsc, K('[', 0x1A)}},
    // Unknown and broken sequences.
    {"unknown complete sequences are dropped",
     "\x1b[99~\x1b[?1;2c\x1b[201~\x1b[5X\x1bO5z"
     "x",
     {K('x', 0x2D)}},
    {"a sequence cut short by a control: the control", "\x1b[1;5\rx", {kEnter, K('x', 0x2D)}},
    {"an unfinished sequence at the end is dropped", "\x1b[1;5", {}},
    {"a sequence cut short by ESC: the new sequence", "\x1b[1\x1b[B", {X(0x50)}},
    // Single bytes.
    {"printable characters with their scan codes",
     "aZ~ 09;/",
     {K('a', 0x1E), K('Z', 0x2C), K('~', 0x29), kSpace, K('0', 0x0B), K('9', 0x0A), K(';', 0x27),
      K('/', 0x35)}},
    {"Enter as CR or LF", "\r\n", {kEnter, kEnter}},
    {"Tab", "\t", {kTab}},
    {"Backspace as 7Fh or 08h", "\x7f\x08", {kBackspace, kBackspace}},
    {"Ctrl+letters", "\x01\x1a\x13", {K(0x01, 0x1E), K(0x1A, 0x2C), K(0x13, 0x1F)}},
    {"Ctrl+C is Ctrl+Break", "\x03", {kBreak}},
    {"Ctrl+L redraws", "\x0c", {kRedraw}},
    {"Ctrl+\\ ] ^ _",
     "\x1c\x1d\x1e\x1f",
     {K(0x1C, 0x2B), K(0x1D, 0x1B), K(0x1E, 0x07), K(0x1F, 0x0C)}},
    {"NUL gives no key", "\0a"s, {K('a', 0x1E)}},
    // UTF-8.
    {"UTF-8 letters that code page 437 holds",
     "\xc3\xa9\xc2\xbd\xc3\x9f",
     {C(0x82, 0, U'é'), C(0xAB, 0, U'½'), C(0xE1, 0, U'ß')}},
    {"UTF-8 characters code page 437 lacks are no key of the PC's, and carry the character",
     "\xe2\x82\xac"
     "a\xc5\x82\xd0\xb4\xe7\x8a\xac\xf0\x9f\x98\x80",
     {U(U'€'), K('a', 0x1E), U(U'ł'), U(U'д'), U(U'犬'), U(U'😀')}},
    {"a lone combining mark is a character of its own", "e\xcc\x81", {K('e', 0x12), U(0x301)}},
    {"pasted, too",
     "\x1b[200~a\xe2\x82\xac\xe6\x97\xa5\x1b[201~",
     {Pasted(K('a', 0x1E)), Pasted(U(U'€')), Pasted(U(U'日')), kPasteEnd}},
    // The typographic marks, typed and pasted: their ASCII forms.
    {"typographic single quotes and the prime are apostrophes",
     "\xe2\x80\x98\xe2\x80\x99\xe2\x80\x9a\xe2\x80\xb2",
     {C('\'', 0x28, U'‘'), C('\'', 0x28, U'’'), C('\'', 0x28, U'‚'), C('\'', 0x28, U'′')}},
    {"typographic double quotes and the double prime are quotes",
     "\xe2\x80\x9c\xe2\x80\x9d\xe2\x80\x9e\xe2\x80\xb3",
     {C('"', 0x28, U'“'), C('"', 0x28, U'”'), C('"', 0x28, U'„'), C('"', 0x28, U'″')}},
    {"dashes and the minus sign are hyphens",
     "\xe2\x80\x93\xe2\x80\x94\xe2\x80\x92\xe2\x88\x92",
     {C('-', 0x0C, U'–'), C('-', 0x0C, U'—'), C('-', 0x0C, U'‒'), C('-', 0x0C, U'−')}},
    {"an ellipsis is three full stops, the later two its form's tail",
     "\xe2\x80\xa6",
     {C('.', 0x34, U'…'), Tail('.', 0x34), Tail('.', 0x34)}},
    {"a no-break space is a space", "\xc2\xa0", {C(' ', 0x39, 0xA0)}},
    {"a pasted French phrase is kept whole",
     "\x1b[200~s\xe2\x80\x99il \xe2\x80\x94 oui\x1b[201~",
     {Pasted(K('s', 0x1F)), Pasted(C('\'', 0x28, U'’')), Pasted(K('i', 0x17)), Pasted(K('l', 0x26)),
      Pasted(kSpace), Pasted(C('-', 0x0C, U'—')), Pasted(kSpace), Pasted(K('o', 0x18)),
      Pasted(K('u', 0x16)), Pasted(K('i', 0x17)), kPasteEnd}},
    {"a pasted ellipsis",
     "\x1b[200~\xe2\x80\xa6\x1b[201~",
     {Pasted(C('.', 0x34, U'…')), Pasted(Tail('.', 0x34)), Pasted(Tail('.', 0x34)), kPasteEnd}},
    {"a smiley typed does not become Ctrl+A", "\xe2\x98\xba", {U(U'☺')}},
    {"a house typed does not become 7Fh", "\xe2\x8c\x82", {U(U'⌂')}},
    {"broken UTF-8 is dropped", "\xc3x\xff\xa9y", {K('x', 0x2D), K('y', 0x15)}},
    {"overlong UTF-8 is dropped", "\xc1\x81\xe0\x80\x8d\xf0\x80\x81\x81", {}},
    {"Alt with a UTF-8 letter: Esc, then the letter", "\x1b\xc3\xa9", {kEsc, C(0x82, 0, U'é')}},
    {"not UTF-8: the bytes as they are", "\xe9\x82", {K(0xE9, 0), K(0x82, 0)}, false},
    // Bracketed paste.
    {"a paste is plain characters",
     "\x1b[200~ab c\x1b[201~",
     {Pasted(K('a', 0x1E)), Pasted(K('b', 0x30)), Pasted(kSpace), Pasted(K('c', 0x2E)), kPasteEnd}},
    {"line breaks in a paste: CR LF, CR and LF are one Enter each",
     "\x1b[200~a\r\nb\rc\nd\n\n\x1b[201~",
     {Pasted(K('a', 0x1E)), kRowEnd, Pasted(K('b', 0x30)), kRowEnd, Pasted(K('c', 0x2E)), kRowEnd,
      Pasted(K('d', 0x20)), kRowEnd, kRowEnd, kPasteEnd}},
    {"a paste drops controls and escapes",
     "\x1b[200~\x03\x7f\x0c\x1b[A\x1b[201~",
     {Pasted(K('[', 0x1A)), Pasted(K('A', 0x1E)), kPasteEnd}},
    {"a spreadsheet's cells: a line's first tab is an Enter, what follows its second is left out",
     "\x1b[200~ab\tc\td\t\xc3\xa9\r\nx\t\ty\nz\x1b[201~",
     {Pasted(K('a', 0x1E)), Pasted(K('b', 0x30)), Pasted(kEnter), Pasted(K('c', 0x2E)), kRowEnd,
      Pasted(K('x', 0x2D)), Pasted(kEnter), kRowEnd, Pasted(K('z', 0x2C)), kPasteEnd}},
    {"a typed tab after a paste is Tab again",
     "\x1b[200~a\tb\t\x1b[201~\t",
     {Pasted(K('a', 0x1E)), Pasted(kEnter), Pasted(K('b', 0x30)), kPasteEnd, kTab}},
    {"the next paste's line starts afresh",
     "\x1b[200~a\t\tb\x1b[201~\x1b[200~c\td\x1b[201~",
     {Pasted(K('a', 0x1E)), Pasted(kEnter), kPasteEnd, Pasted(K('c', 0x2E)), Pasted(kEnter),
      Pasted(K('d', 0x20)), kPasteEnd}},
    {"what only starts like the end marker is pasted text",
     "\x1b[200~\x1b[20x\x1b[201~",
     {Pasted(K('[', 0x1A)), Pasted(K('2', 0x03)), Pasted(K('0', 0x0B)), Pasted(K('x', 0x2D)),
      kPasteEnd}},
    {"pasted UTF-8",
     "\x1b[200~caf\xc3\xa9\x1b[201~",
     {Pasted(K('c', 0x2E)), Pasted(K('a', 0x1E)), Pasted(K('f', 0x21)), Pasted(C(0x82, 0, U'é')),
      kPasteEnd}},
    {"a pasted Russian word and a Japanese one",
     "\x1b[200~\xd0\xb4\xd0\xb0\t\xe6\x97\xa5\xe6\x9c\xac\x1b[201~",
     {Pasted(U(U'д')), Pasted(U(U'а')), Pasted(kEnter), Pasted(U(U'日')), Pasted(U(U'本')),
      kPasteEnd}},
    {"keys after a paste are keys again",
     "\x1b[200~a\x1b[201~\x1bOP\x03",
     {Pasted(K('a', 0x1E)), kPasteEnd, X(0x3B), kBreak}},
    {"an empty paste still ends", "\x1b[200~\x1b[201~", {kPasteEnd}},
};

// Each row runs through both TEST_P above, so a new row is tested whole and split.
INSTANTIATE_TEST_SUITE_P(Sequences, KeyDecoderTable, testing::ValuesIn(kCases),
                         support::ByPrinting());

// Returns what this call alone brought out; bytes still held stay in the decoder for the next Feed
// or Wait.
std::vector<KeyEvent> Feed(KeyDecoder& d, std::string_view bytes) {
  std::vector<KeyEvent> out;
  d.Feed(bytes, out);
  return out;
}
// Tells the decoder that so many milliseconds went by without a byte.
std::vector<KeyEvent> Wait(KeyDecoder& d, uint32_t ms) {
  std::vector<KeyEvent> out;
  d.Elapsed(ms, out);
  return out;
}

TEST(KeyDecoderTiming, LoneEscIsEscAfterTheShortWait) {
  KeyDecoder d;
  EXPECT_EQ(Feed(d, "\x1b"), std::vector<KeyEvent>{});
  // The time left until the held bytes are decided; -1 means that nothing is waiting, so a caller
  // may block without a limit.
  EXPECT_EQ(d.PendingTimeoutMs(), 25);
  EXPECT_EQ(Wait(d, 24), std::vector<KeyEvent>{}) << "24 ms is not yet Esc";
  EXPECT_EQ(d.PendingTimeoutMs(), 1);
  EXPECT_EQ(Wait(d, 1), std::vector<KeyEvent>{kEsc}) << "25 ms is Esc";
  EXPECT_EQ(d.PendingTimeoutMs(), -1);
}

TEST(KeyDecoderTiming, WaitsAddUp) {
  KeyDecoder d;
  Feed(d, "\x1b");
  EXPECT_EQ(Wait(d, 10), std::vector<KeyEvent>{});
  EXPECT_EQ(Wait(d, 10), std::vector<KeyEvent>{});
  // The 20 ms so far fall short of 25. Running far past the limit still gives a single Esc.
  EXPECT_EQ(Wait(d, 1000), std::vector<KeyEvent>{kEsc});
}

TEST(KeyDecoderTiming, EachByteOfASequenceRestartsTheWait) {
  KeyDecoder d;
  Feed(d, "\x1b");
  Wait(d, 20);
  Feed(d, "[1");
  // 20 and 20 are more than 25, but "[1" started the count again, so the sequence survives and
  // ends as Shift+F1.
  EXPECT_EQ(Wait(d, 20), std::vector<KeyEvent>{});
  EXPECT_EQ(Feed(d, ";2P"), std::vector<KeyEvent>{X(0x54)});
}

// The same two bytes without a pause are Alt+A, {00h,1Eh}. Once the wait has turned ESC into a
// key, the letter stands alone.
TEST(KeyDecoderTiming, EscThenALetterAfterTheWaitIsNotAlt) {
  KeyDecoder d;
  Feed(d, "\x1b");
  EXPECT_EQ(Wait(d, 25), std::vector<KeyEvent>{kEsc});
  EXPECT_EQ(Feed(d, "a"), std::vector<KeyEvent>{K('a', 0x1E)});
}

TEST(KeyDecoderTiming, NothingHeldNeedsNoWait) {
  KeyDecoder d;
  EXPECT_EQ(d.PendingTimeoutMs(), -1);
  Feed(d, "\x1b[A");
  EXPECT_EQ(d.PendingTimeoutMs(), -1);
}

// Inside a paste the limit is 500 ms and not 25, so a marker that arrives in two parts is still
// recognised. The x after it is a typed key, not pasted text.
TEST(KeyDecoderTiming, APastesEndMarkerMayTakeItsTimeUpToTheSilence) {
  KeyDecoder d;
  Feed(d, "\x1b[200~\x1b[20");
  EXPECT_EQ(d.PendingTimeoutMs(), 500);
  EXPECT_EQ(Wait(d, 499), std::vector<KeyEvent>{});
  EXPECT_EQ(Feed(d, "1~x"), (std::vector<KeyEvent>{kPasteEnd, K('x', 0x2D)}));
  EXPECT_EQ(d.PendingTimeoutMs(), -1);
}

// A paste whose end marker never comes ends once it has been silent for
// half a second; each byte of it starts the silence anew. The keys after it,
// Ctrl+C among them, are keys again.
TEST(KeyDecoderTiming, ASilentPasteEndsAsIfItsMarkerHadCome) {
  KeyDecoder d;
  EXPECT_EQ(Feed(d, "\x1b[200~a"), std::vector<KeyEvent>{Pasted(K('a', 0x1E))});
  EXPECT_EQ(Wait(d, 300), std::vector<KeyEvent>{});
  EXPECT_EQ(d.PendingTimeoutMs(), 200);
  // The b comes out at once, while the three bytes after it are held as a possible end marker.
  EXPECT_EQ(Feed(d, "b\x1b[2"), std::vector<KeyEvent>{Pasted(K('b', 0x30))});
  EXPECT_EQ(Wait(d, 300), std::vector<KeyEvent>{}) << "the byte started the silence anew";
  // 300 and 200 make the 500 ms. The held ESC [ 2 gives no keys, whereas a marker that goes wrong
  // by a later byte, as in the table, is pasted text.
  EXPECT_EQ(Wait(d, 200), std::vector<KeyEvent>{kPasteEnd}) << "the marker's start goes with it";
  EXPECT_FALSE(d.in_paste());
  EXPECT_EQ(d.PendingTimeoutMs(), -1);
  // Within a paste 03h would be dropped; that it is a break again shows that the paste is over.
  EXPECT_EQ(Feed(d, "c\x03"), (std::vector<KeyEvent>{K('c', 0x2E), kBreak}));
}

TEST(KeyDecoderSequences, TakesTheTerminalsOwnSequences) {
  KeyDecoder d;
  d.AddSequence("\x1b[E", {0, 0x3F});
  d.AddSequence("\x1b[1;2E", {0, 0x58});
  // The third sequence was not added and has no meaning of its own, so it is dropped. A sequence
  // has to match in full, modifier included.
  EXPECT_EQ(Feed(d, "\x1b[E\x1b[1;2E\x1b[2E"), (std::vector<KeyEvent>{X(0x3F), X(0x58)}));
}

// F1 stays 3Bh and Up stays 48h although other keys were asked for: an added sequence fills a gap
// and does not replace a built-in one.
TEST(KeyDecoderSequences, AKnownSequenceKeepsItsMeaning) {
  KeyDecoder d;
  d.AddSequence("\x1bOP", {0, 0x3C});
  d.AddSequence("\x1b[A", {0, 0x50});
  EXPECT_EQ(Feed(d, "\x1bOP\x1b[A"), (std::vector<KeyEvent>{X(0x3B), X(0x48)}));
}

TEST(KeyDecoderSequences, HoldsWhatMayStillBecomeAnOwnSequence) {
  KeyDecoder d;
  d.AddSequence("\x1b-x", {0, 0x3D});  // alone, ESC - is Esc and then -
  EXPECT_EQ(Feed(d, "\x1b-"), std::vector<KeyEvent>{});
  EXPECT_EQ(Feed(d, "x"), std::vector<KeyEvent>{X(0x3D)});
  // The y rules the added sequence out, and the held bytes are then read as if it had not been
  // added. Below, the wait leads to the same two keys without a third byte.
  EXPECT_EQ(Feed(d, "\x1b-y"), (std::vector<KeyEvent>{kEsc, K('-', 0x0C), K('y', 0x15)}));
  Feed(d, "\x1b-");
  EXPECT_EQ(Wait(d, 25), (std::vector<KeyEvent>{kEsc, K('-', 0x0C)}));
}

TEST(KeyDecoderSequences, TakesOnlyEscapeSequences) {
  KeyDecoder d;
  d.AddSequence("\x7f", {0, 0x53});
  // A bare ESC begins the other sequences too, so it is not taken as one itself. If either
  // addition counted, 53h (Del) would come out in place of Backspace or Esc.
  d.AddSequence("\x1b", {0, 0x53});
  EXPECT_EQ(Feed(d, "\x7f"), std::vector<KeyEvent>{kBackspace});
  Feed(d, "\x1b");
  EXPECT_EQ(Wait(d, 25), std::vector<KeyEvent>{kEsc});
}

}  // namespace
}  // namespace host::term

/*
 * Reads what the terminal can do from its terminfo entry and makes terminfo strings ready to send.
 * ReadTerminfo loads the entry with setupterm into the curses library's global cur_term, which the
 * tigetstr, tigetnum and tigetflag calls after it depend on, copies the results into the caller's
 * Terminfo and frees the entry. The strings it stores still carry their padding marks and, in cup,
 * the parameter codes. FormatTermString and WithoutPadding work on such copies later, with no
 * entry loaded.
 */
#include "host/terminal/terminfo.h"

#include <term.h>

#include <cstdlib>
#include <cstring>
#undef back_color_erase  // a member of TermCaps

namespace host::term {
namespace {

// The keys whose sequences the terminfo entry gives, as BIOS keystrokes.
// kf13 on are the modified function keys in the numbering of xterm and its
// kin: +12 Shift, +24 Ctrl, +48 Alt.
struct TerminfoKey {
  const char* cap;
  pc::Keystroke key;
};
// Character 0 marks an extended key, known by its scan code; kent alone carries a character. By
// the numbering above, kf27 is 24 + 3, so Ctrl+F3, scan 0x60. kf37 to kf48 have no row, so their
// sequences are not collected.
constexpr TerminfoKey kTerminfoKeys[] = {
    {"kf1", {0, 0x3B}},   {"kf2", {0, 0x3C}},   {"kf3", {0, 0x3D}},   {"kf4", {0, 0x3E}},
    {"kf5", {0, 0x3F}},   {"kf6", {0, 0x40}},   {"kf7", {0, 0x41}},   {"kf8", {0, 0x42}},
    {"kf9", {0, 0x43}},   {"kf10", {0, 0x44}},  {"kf11", {0, 0x85}},  {"kf12", {0, 0x86}},
    {"kf13", {0, 0x54}},  {"kf14", {0, 0x55}},  {"kf15", {0, 0x56}},  {"kf16", {0, 0x57}},
    {"kf17", {0, 0x58}},  {"kf18", {0, 0x59}},  {"kf19", {0, 0x5A}},  {"kf20", {0, 0x5B}},
    {"kf21", {0, 0x5C}},  {"kf22", {0, 0x5D}},  {"kf23", {0, 0x87}},  {"kf24", {0, 0x88}},
    {"kf25", {0, 0x5E}},  {"kf26", {0, 0x5F}},  {"kf27", {0, 0x60}},  {"kf28", {0, 0x61}},
    {"kf29", {0, 0x62}},  {"kf30", {0, 0x63}},  {"kf31", {0, 0x64}},  {"kf32", {0, 0x65}},
    {"kf33", {0, 0x66}},  {"kf34", {0, 0x67}},  {"kf35", {0, 0x89}},  {"kf36", {0, 0x8A}},
    {"kf49", {0, 0x68}},  {"kf50", {0, 0x69}},  {"kf51", {0, 0x6A}},  {"kf52", {0, 0x6B}},
    {"kf53", {0, 0x6C}},  {"kf54", {0, 0x6D}},  {"kf55", {0, 0x6E}},  {"kf56", {0, 0x6F}},
    {"kf57", {0, 0x70}},  {"kf58", {0, 0x71}},  {"kf59", {0, 0x8B}},  {"kf60", {0, 0x8C}},
    {"kcuu1", {0, 0x48}}, {"kcud1", {0, 0x50}}, {"kcub1", {0, 0x4B}}, {"kcuf1", {0, 0x4D}},
    {"khome", {0, 0x47}}, {"kend", {0, 0x4F}},  {"kpp", {0, 0x49}},   {"knp", {0, 0x51}},
    {"kich1", {0, 0x52}}, {"kdch1", {0, 0x53}}, {"kcbt", {0, 0x0F}},  {"kent", {0x0D, 0x1C}},
};

// A string capability, or empty when the entry lacks it.
std::string Str(const char* cap) {
  const char* s = tigetstr(cap);
  // tigetstr gives null for a capability that is absent and -1 for a name that is no string
  // capability; neither may be read as a string.
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  // The return value is a copy, as the pointer leads into the entry that del_curterm frees.
  return s;
}

}  // namespace

ColorDepth DepthFor(int colors, const char* colorterm, const char* no_color) {
  if (no_color != nullptr && *no_color != '\0') return ColorDepth::kNone;
  // Catches the -1 of an absent count too. It stands before the COLORTERM test, so an entry with
  // fewer than 8 colours stays monochrome even with COLORTERM=truecolor.
  if (colors < 8) return ColorDepth::kNone;
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    return ColorDepth::kTrue;
  // Counts between the steps round down: 88 colours give k16.
  if (colors >= 256) return ColorDepth::k256;
  if (colors >= 16) return ColorDepth::k16;
  return ColorDepth::k8;
}

bool ReadTerminfo(int fd, Terminfo& info, std::string* why) {
  const char* term_name = std::getenv("TERM");
  int err = 0;
  if (term_name == nullptr || *term_name == '\0') {
    *why = "TERM is not set, so the terminal is unknown";
    return false;
  }
  // With a null name setupterm reads TERM itself. The err pointer must be passed: without it
  // setupterm prints a message and exits the process on failure.
  if (setupterm(nullptr, fd, &err) != 0) {
    *why = std::string("the terminal type '") + term_name + "' is unknown";
    return false;
  }
  TermCaps& caps = info.caps;
  caps.cup = Str("cup");
  if (caps.cup.empty()) {
    *why = std::string("the terminal type '") + term_name + "' cannot address the cursor";
    // The entry is loaded by now, so this early return must free it as the normal one does.
    del_curterm(cur_term);
    return false;
  }
  caps.colors = DepthFor(tigetnum("colors"), std::getenv("COLORTERM"), std::getenv("NO_COLOR"));
  // tigetflag gives -1 for a name that is no boolean capability, so only a value above 0 means
  // yes.
  caps.back_color_erase = tigetflag("bce") > 0;
  caps.auto_margins = tigetflag("am") > 0;
  caps.civis = Str("civis");
  caps.cnorm = Str("cnorm");
  caps.sgr0 = Str("sgr0");
  caps.clear = Str("clear");
  caps.smam = Str("smam");
  caps.rmam = Str("rmam");
  caps.acsc = Str("acsc");
  caps.smacs = Str("smacs");
  caps.rmacs = Str("rmacs");
  caps.enacs = Str("enacs");
  caps.smcup = Str("smcup");
  caps.rmcup = Str("rmcup");
  info.bel = Str("bel");
  if (info.bel.empty()) info.bel.push_back('\a');
  info.keypad_on = Str("smkx");
  info.keypad_off = Str("rmkx");
  // Single bytes (Backspace as DEL or BS) are the decoder's own business.
  for (const TerminfoKey& k : kTerminfoKeys) {
    std::string seq = Str(k.cap);
    // A key the entry lacks gives an empty string, which the size test stops before seq[0] is
    // looked at.
    if (seq.size() > 1 && seq[0] == '\x1b') info.key_sequences.emplace_back(std::move(seq), k.key);
  }
  del_curterm(cur_term);
  return true;
}

// For cup, p1 is the row and p2 the column, both counted from 0. An entry for a terminal that
// counts from 1 adds the 1 itself (%i), so callers must not.
std::string FormatTermString(const std::string& cap, int p1, int p2) {
  // tiparm needs no terminal set up and gives a static buffer: copy it.
  const char* s = tiparm(cap.c_str(), p1, p2);
  return s ? WithoutPadding(s) : std::string();
}

std::string WithoutPadding(std::string_view cap) {
  std::string out;
  for (size_t i = 0; i < cap.size(); ++i) {
    if (cap.compare(i, 2, "$<") == 0) {
      const size_t end = cap.find('>', i + 2);
      const std::string_view inside =
          end == std::string_view::npos ? std::string_view() : cap.substr(i + 2, end - i - 2);
      // Only digits, '.', '*' and '/' between the brackets make a padding mark. An empty, unclosed
      // or other "$<" is copied through as ordinary text.
      if (!inside.empty() && inside.find_first_not_of("0123456789.*/") == std::string_view::npos) {
        // The loop's ++i then steps past the '>': in "ab$<5>c" i goes from 2 to 5, copying resumes
        // at 6, and the result is "abc".
        i = end;
        continue;
      }
    }
    out += cap[i];
  }
  return out;
}

}  // namespace host::term

/*
 * Reads the terminal's terminfo entry into plain strings, flags and key sequences, then releases
 * curses' terminal state. ReadTerminfo drives it: a lookup helper copies each string, DepthFor
 * weighs the colour count against the environment, and two tables pair key capabilities with PC
 * keystrokes. Nothing kept points into curses' memory, so FormatTermString and WithoutPadding work
 * later on the copies alone.
 */
#include "host/terminal/terminfo.h"

#include <term.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/keyboard.h"
#undef back_color_erase  // a member of TermCaps

namespace host::term {
namespace {

// The keys whose sequences the terminfo entry gives, as the PC keyboard's
// keystrokes: the cursor block's, Shift+Tab, the keypad's Enter, and the
// function keys, each alone and, numbered kf13 on in the way of xterm and
// its kin, with Shift (+12), Ctrl (+24) and Alt (+48).
struct TerminfoKey {
  const char* cap;
  pc::Keystroke key;
};
constexpr TerminfoKey kTerminfoKeys[] = {
    {"kcuu1", pc::KeyNamed("Up").plain},   {"kcud1", pc::KeyNamed("Down").plain},
    {"kcub1", pc::KeyNamed("Left").plain}, {"kcuf1", pc::KeyNamed("Right").plain},
    {"khome", pc::KeyNamed("Home").plain}, {"kend", pc::KeyNamed("End").plain},
    {"kpp", pc::KeyNamed("PgUp").plain},   {"knp", pc::KeyNamed("PgDn").plain},
    {"kich1", pc::KeyNamed("Ins").plain},  {"kdch1", pc::KeyNamed("Del").plain},
    {"kcbt", pc::KeyNamed("Tab").shift},   {"kent", pc::KeyNamed("Enter").plain},
};
constexpr auto kFunctionKeys = std::to_array<const pc::KeyboardKey*>({
    &pc::KeyNamed("F1"),
    &pc::KeyNamed("F2"),
    &pc::KeyNamed("F3"),
    &pc::KeyNamed("F4"),
    &pc::KeyNamed("F5"),
    &pc::KeyNamed("F6"),
    &pc::KeyNamed("F7"),
    &pc::KeyNamed("F8"),
    &pc::KeyNamed("F9"),
    &pc::KeyNamed("F10"),
    &pc::KeyNamed("F11"),
    &pc::KeyNamed("F12"),
});
struct FunctionKeyModifier {
  int offset;  // kf<n + offset> is F<n> so
  pc::Keystroke pc::KeyboardKey::*column;
};
constexpr FunctionKeyModifier kFunctionKeyModifiers[] = {
    {0, &pc::KeyboardKey::plain},
    {12, &pc::KeyboardKey::shift},
    {24, &pc::KeyboardKey::ctrl},
    {48, &pc::KeyboardKey::alt},
};

// A string capability, or empty when the entry lacks it.
std::string Str(const char* cap) {
  const char* s = tigetstr(cap);
  // tigetstr gives null for an absent capability and (char*)-1 for a name that is no string
  // capability; both become empty.
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return s;
}

}  // namespace

ColorDepth DepthFor(int colors, const char* colorterm, const char* no_color) {
  // Tested first, so NO_COLOR overrides COLORTERM; set but empty, it counts as unset.
  if (no_color != nullptr && *no_color != '\0') return ColorDepth::kNone;
  // Also catches -1, and comes before COLORTERM, which therefore cannot give colour to a terminal
  // whose entry has fewer than 8.
  if (colors < 8) return ColorDepth::kNone;
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    return ColorDepth::kTrue;
  // Rounds down to a supported depth: 88 colours give k16.
  if (colors >= 256) return ColorDepth::k256;
  if (colors >= 16) return ColorDepth::k16;
  return ColorDepth::k8;
}

// `why` is written only on failure. Key sequences are appended, so `info` should come in fresh;
// its utf8 and codeset are left alone.
bool ReadTerminfo(int fd, Terminfo& info, std::string* why) {
  const char* term_name = std::getenv("TERM");
  int err = 0;
  if (term_name == nullptr || *term_name == '\0') {
    *why = "TERM is not set, so the terminal is unknown";
    return false;
  }
  // A null name makes setupterm use TERM; passing `err` makes it return on failure instead of
  // printing a message and exiting.
  if (setupterm(nullptr, fd, &err) != 0) {
    *why = std::string("the terminal type '") + term_name + "' is unknown";
    return false;
  }
  TermCaps& caps = info.caps;
  caps.cup = Str("cup");
  if (caps.cup.empty()) {
    *why = std::string("the terminal type '") + term_name + "' cannot address the cursor";
    // Once setupterm has succeeded, each return must release the terminal it allocated.
    del_curterm(cur_term);
    return false;
  }
  caps.colors = DepthFor(tigetnum("colors"), std::getenv("COLORTERM"), std::getenv("NO_COLOR"));
  // tigetflag can return -1 as well as 0, hence the comparison instead of a plain truth test.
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
  auto take = [&](const char* cap, pc::Keystroke key) {
    std::string seq = Str(cap);
    // Also drops absent keys, which come back empty, and a lone ESC.
    if (seq.size() > 1 && seq[0] == '\x1b') info.key_sequences.emplace_back(std::move(seq), key);
  };
  // With n = 1 and offset 24 the name is kf26, recorded as Ctrl+F2.
  for (const FunctionKeyModifier& m : kFunctionKeyModifiers)
    for (size_t n = 0; n < kFunctionKeys.size(); ++n)
      take(("kf" + std::to_string(n + 1 + m.offset)).c_str(), kFunctionKeys[n]->*m.column);
  for (const TerminfoKey& k : kTerminfoKeys) take(k.cap, k.key);
  del_curterm(cur_term);
  return true;
}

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
      // Without a closing '>' this stays empty, and the "$<" is copied as ordinary text.
      const std::string_view inside =
          end == std::string_view::npos ? std::string_view() : cap.substr(i + 2, end - i - 2);
      if (!inside.empty() && inside.find_first_not_of("0123456789.*/") == std::string_view::npos) {
        // For "$<5>" at 0, i becomes 3 and the loop's increment steps past the '>'.
        i = end;
        continue;
      }
    }
    out += cap[i];
  }
  return out;
}

}  // namespace host::term

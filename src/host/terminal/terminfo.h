// What the terminal can do, from its terminfo entry and the environment
// (TERM, COLORTERM, NO_COLOR), and the formatting of terminfo's strings.
//
// The one place that includes <term.h>, which defines a macro for every
// capability name (cursor_visible, back_color_erase, tone, hangup, ...), so
// that it never meets the rest of the host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/machine.h"

namespace host::term {

enum class ColorDepth : uint8_t { kNone, k8, k16, k256, kTrue };

// What the renderer needs to know of the terminal and the locale.
struct TermCaps {
  ColorDepth colors = ColorDepth::k16;
  bool utf8 = true;
  // The locale's character set (nl_langinfo(CODESET)) when it is not UTF-8;
  // empty: ASCII.
  std::string codeset;
  bool back_color_erase = false;  // terminfo bce
  bool auto_margins = true;       // terminfo am: writing the last cell may scroll
  // terminfo strings; empty when the terminal lacks them
  std::string cup;           // cursor_address, a parameterised string
  std::string civis;         // cursor invisible
  std::string cnorm;         // cursor normal
  std::string sgr0;          // all attributes off
  std::string clear;         // clear_screen
  std::string smam, rmam;    // auto-margins on/off, if present
  std::string acsc;          // the alternate character set: pairs of vt100 name, terminal's byte
  std::string smacs, rmacs;  // alternate character set on/off
  std::string enacs;         // makes the alternate character set available
  std::string smcup, rmcup;  // the alternate screen on/off (the screen of full-screen programs)
};

// The colours to use for a terminal with `colors` colours (terminfo's
// colors, -1 when absent), given COLORTERM and NO_COLOR (nullptr: unset).
// NO_COLOR set and not empty asks for none (no-color.org): the program then
// runs in monochrome, as on a terminal without colours.
ColorDepth DepthFor(int colors, const char* colorterm, const char* no_color);

// Everything read from the terminfo entry before anything changes.
struct Terminfo {
  TermCaps caps;
  std::string bel;                    // the bell; BEL when the entry has none
  std::string keypad_on, keypad_off;  // smkx, rmkx
  // The keys whose escape sequences the entry gives, as BIOS keystrokes.
  std::vector<std::pair<std::string, pc::Keystroke>> key_sequences;
};

// Reads the entry of the terminal named by TERM for the terminal on file
// descriptor `fd`. False, with the reason, when TERM is unset or unknown or
// names a terminal that cannot address the cursor.
bool ReadTerminfo(int fd, Terminfo& info, std::string* why);

// `cap` (such as cursor_address) with the parameters p1 and p2, without
// padding; empty when the string cannot be formatted.
std::string FormatTermString(const std::string& cap, int p1, int p2);

// `cap` without its padding marks ($<5>, $<2*/>): they tell tputs
// to wait and are not for the terminal.
std::string WithoutPadding(std::string_view cap);

}  // namespace host::term

/*
 * Fills the parameters into a terminfo string with tiparm, then strips the padding marks, so that
 * the result can be sent without tputs.
 */
#include "host/terminal/tparm.h"

#include <term.h>

namespace host::term {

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
      if (!inside.empty() && inside.find_first_not_of("0123456789.*/") == std::string_view::npos) {
        // Leaves i on the '>' for the loop to step over: "a$<12*>b" goes from 1 to 6 and gives
        // "ab".
        i = end;
        continue;
      }
    }
    out += cap[i];
  }
  return out;
}

}  // namespace host::term

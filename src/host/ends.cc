/*
 * Formats a ProgramEnd's file and reason as one newline-terminated message.
 */
#include "host/ends.h"

namespace host {

std::string NotOpenedLine(const pc::ProgramEnd& end) {
  return "addwords: " + end.file + ": " + end.reason + "\n";
}

}  // namespace host

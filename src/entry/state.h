// What the program holds for the whole run. The program object owns it; the
// dialogs that save or end the program take it.
#pragma once

#include <cstdint>
#include <string>

#include "entry/list_file.h"
#include "entry/text.h"

namespace entry {

struct ProgramState {
  ProgramState(std::string ListFileName, unicode::EncodingRequest Request)
      : File(std::move(ListFileName), Request) {}

  uint16_t SavedMode = 0;  // the console's text mode when the program started
  ListFile File;           // and the main list read from it
  PendingList Pending;
  TypedWord CurWord;              // after ReadWord: exactly 25 characters
  TypedDefinition CurDefinition;  // the definition being entered
};

}  // namespace entry

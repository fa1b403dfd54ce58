// The main loop, the two line editors and the routines the program shares.
#pragma once

#include <cstdint>
#include <string_view>

#include "entry/text.h"

namespace entry {

extern WordText CurWord;
extern DefinitionText CurDefinition;
extern bool Duplicate;
extern uint16_t SavedMode;

void ReadWord(WordText& Word);
void ReadDefinition(DefinitionText& Definition);
bool SameWord(std::string_view a, std::string_view b);

[[noreturn]] void QuitProgram();
void AttentionBeep();
void ErrorBell();
void FlushKeys();

}  // namespace entry

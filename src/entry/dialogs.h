// The main screen, the help panel, the pop-ups and their questions, and the
// save that asks whether to end.
#pragma once

#include <cstdint>
#include <string_view>

#include "entry/state.h"

namespace entry {

void DrawMainScreen();
void ShowHelp();
void MustCompleteNotice();

// Shows Text in a pop-up at row 12, sounds the attention beep, and reads keys
// until one answers: true for Y or y, false for N or n. Only the character
// counts, so an extended key answers by its scan code; keys already waiting
// count as answers.
bool AskYesNo(std::string_view Text, uint8_t Fg, uint8_t Bg, uint8_t Above, uint8_t Below);

// Esc in an editor: asks whether to save before the program ends.
void ConfirmExit(ProgramState& State);

// Appends the pending entries, reports, asks whether to end; on N merges the
// batch into the main list, redraws the main screen and writes "Word: ".
void SaveNewWords(ProgramState& State);

}  // namespace entry

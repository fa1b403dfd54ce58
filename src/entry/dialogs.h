// The main screen, the help panel and the confirmation pop-ups.
#pragma once

namespace entry {

void DrawMainScreen();
void ShowHelp();
void MustCompleteNotice();
void ConfirmExit();

}  // namespace entry

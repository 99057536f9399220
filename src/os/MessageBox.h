// A blocking alert for the failures that come before the game has a window
// of its own to show them in.
#pragma once

namespace OS {

// Writes the title and the message to standard error. On a desktop (DISPLAY
// set and xmessage on the PATH) also shows them in a window and returns
// only once the player has dismissed it. The texts are handed over as
// arguments and input of that program, never through a shell.
void DisplayMessageBox(const wchar_t* title, const wchar_t* message);

} // namespace OS

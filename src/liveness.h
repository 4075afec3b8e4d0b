// Liveness: when the program last heard from a window, the work that holds it open, and the watch
// that ends it once no window is left.
#pragma once

#include <chrono>

// Notes that a request or a window was heard from now.
void seen();
// Counts work that holds the program open (a PDF being made) up or down.
void setBusy(int delta);
bool busy();
std::chrono::steady_clock::duration sinceSeen();
// Ends the process through leave once no window is open, none was heard from for 45 s and nothing
// is busy.
void watchWindows(void (*leave)());

// Backup files given on the command line: held under an id until the window opened for one asks
// for it, in this copy or, handed over, in the one already running.
#pragma once

#include <string>

// Gives the id under which the window opened for the file asks for it.
std::string holdFile(const std::string& path);
// Opens the main window, asking about the held file of that id when one is given.
void openMain(const std::string& fileID = "");

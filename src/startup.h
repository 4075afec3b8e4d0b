// Start-up: the port taken or handed over to a copy already running, the window opened, and
// serving until the process ends; and how one copy finds and asks another on the same machine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Takes the port (or hands over), opens the window and serves until the process ends.
// args: the command line's arguments; "/quit" asks a running copy to quit and opens nothing, a
// path opens that backup file (in the running copy when there is one).
void run(const std::vector<std::string>& args);

// What a probe of an address found of a running copy of this program.
struct probe {
    bool found = false;
    std::string version, token;
};
probe running(const std::string& address);
probe readMarkers(std::string_view page);
void askToQuit(const std::string& address, const std::string& token);

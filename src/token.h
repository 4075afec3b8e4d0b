// The per-run token that every request must show, the address this run serves, and the random
// ids of print jobs and files: lowercase hex of random bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

std::string hexOf(const unsigned char* bytes, std::size_t n);
std::string newToken();
std::string newID();
extern std::string token;
// The address requests must name as their Host: 127.0.0.1 and the port this run serves.
extern std::string serverAddress;

// Gives whether the two texts are equal, taking the same time wherever they differ.
bool sameToken(std::string_view a, std::string_view b);

// The sizes the program takes, named once: the build also reads maxBody into the editor page, so
// that the page's own save limit follows it.
#pragma once

#include <cstddef>

// The largest request body the program reads (the stored document comes whole in one).
constexpr std::size_t maxBody = 40u * 1024 * 1024;

// The save of the stored document and the draft: a body written, checked and flushed as it
// arrives, renamed into place only once it proved to be one JSON object of valid UTF-8.
#pragma once

#include <cstddef>
#include <memory>

#include "records.h"

// Gives the stream a body of the declared length is read into, with the work on it already under
// way, for the routes that take their body as it comes; none for the others (their body is read
// whole into the request first).
std::shared_ptr<bodyStream> streamFor(const request& head, std::size_t length);

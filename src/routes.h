// The frame, the route table and the gate: which function answers each path, the token and Host
// checks in front of them, and the page libraries under /lib/.
#pragma once

#include <functional>

#include "records.h"

// The request handler: the Host check in front of the route table.
handlerFn handler(std::function<void()> quit);

// The Host and token checks of a request's head (handler builds the table it looks at).
verdict admit(const request& head);

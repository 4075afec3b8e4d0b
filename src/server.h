// The loopback transport: accepting, reading and writing HTTP, the connection cap and deadlines,
// the windows' liveness sockets, and the small client one copy uses to talk to another. The only
// part of the program that knows the network library.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "records.h"

using admitFn = std::function<verdict(const request& head)>;

struct service {
    admitFn admit;
    handlerFn handle;
    std::function<void()> windowClosed;  // a liveness socket has ended
    // The stream a body of known length is read into instead of the request, when the route wants one.
    std::function<std::shared_ptr<bodyStream>(const request& head, std::size_t length)> streamFor;
};

// Gives whether the loopback port could be taken (0: any free port); a later call drops the
// earlier listener first.
bool listenOn(int port);
// Gives the port listened on.
int listeningPort();
// Serves the listener until the process ends; never returns.
[[noreturn]] void serve(service s);
// Gives how many liveness sockets are open.
int openWindows();
// Sends text as one text message to every open liveness socket; callable from any thread. A
// window that has not yet taken an earlier message gets only the latest one: each says all there
// is to know.
void tellWindows(const std::string& text);

// Sends one request to a loopback address and gives the raw reply, at most limit bytes, within 3 s.
std::string loopbackExchange(const std::string& address, const std::string& requestText, std::size_t limit);

// Limits of the transport, named for the tests that hold them.
inline constexpr std::size_t connectionCap = 64;     // ordinary connections kept once a moment old
inline constexpr std::size_t windowCap = 64;         // liveness sockets at once
inline constexpr std::size_t headLimit = 64 * 1024;  // the whole head of a request
inline constexpr std::size_t bigBody = 1048576;      // a body above this waits for a slot
inline constexpr int bigSlots = 4;                   // big bodies read or held at once

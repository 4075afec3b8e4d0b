// The request and reply records that the transport and the endpoints share, and the body limit.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sizes.h"
#include "platform.h"

// A body read straight into one buffer of its declared length, for the endpoints that begin their
// work on it while it is still arriving (the stored document is written and checked as it comes).
// The network thread fills it; the endpoint's helpers wait on it from threads of their own.
class bodyStream {
public:
    explicit bodyStream(std::size_t length);
    // A body that came whole, read where it stands.
    explicit bodyStream(std::string_view whole);
    virtual ~bodyStream() = default;
    bodyStream(const bodyStream&) = delete;
    bodyStream& operator=(const bodyStream&) = delete;

    // The transport's side: where the next bytes go and how many are still to come, then that n
    // of them landed there; cutOff when the connection ended before the body did.
    char* room() { return buf_.get() + got_; }
    std::size_t roomLeft() const { return length_ - got_; }
    void arrived(std::size_t n);
    void cutOff();

    // The readers' side. Waits until at least want bytes are in, the body is whole or it was cut
    // off, and gives how many are in; the bytes below that count stay as they are.
    std::size_t await(std::size_t want);
    bool cut();
    std::size_t length() const { return length_; }
    const char* data() const { return view_; }

private:
    std::unique_ptr<char[]> buf_;
    const char* view_ = buf_.get();
    std::size_t length_;
    std::size_t got_ = 0;  // written by the network thread only
    std::mutex lock_;
    std::condition_variable more_;
    std::size_t in_ = 0;  // what the readers may read, under lock_
    std::size_t wanted_ = static_cast<std::size_t>(-1);
    bool cut_ = false;
};

// One HTTP request as the endpoints see it. Header names are lower case.
struct request {
    std::string method;
    std::string path;
    std::string query;
    std::map<std::string, std::string> headers;
    std::set<std::string> repeated;  // header names that came more than once
    std::string body;
    std::shared_ptr<bodyStream> stream;  // the body instead, when it was taken in as it came
    bool tooLarge = false;  // the body went past the limit and was not read
    std::string header(const std::string& lowerName) const;
};

// The middle of a reply sent from an open file, between the text before it and tail: the stored
// document goes out as it stands on the disk, never read whole into memory. The file's bytes need
// no escaping for the page.
struct filePart {
    std::shared_ptr<fileReader> file;
    std::uint64_t size = 0;
    std::string tail;
};

// A reply as written to the connection.
struct reply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool close = false;
    // Text that outlives every reply (the main page, the page libraries), sent after body as it
    // stands: a page of half a megabyte copied for each reply leaves its copies in the heap.
    std::string_view fixed = {};
    std::optional<filePart> part = std::nullopt;  // sent after body and fixed
};

// The largest request body the server reads; a larger one is refused unread. The editor page's
// own save limit is derived from the same figure when the program is built.
inline constexpr std::size_t bodyLimit = maxBody;

// The request handler the transport calls with each request read whole.
using handlerFn = std::function<reply(const request&)>;

// What the gate says of a request once its headers are in, before any body is read.
struct verdict {
    std::optional<reply> now;  // sent at once and the connection closed; the body is never read
    bool trusted = false;      // the request showed the per-run token
    bool live = false;         // a window's liveness socket: upgraded, counted, never evicted
};

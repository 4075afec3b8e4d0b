// The loopback transport. One io_context on one thread does all the network work, so the
// connection list and the big-body slots need no lock; endpoints run on threads of their own and
// hand their replies back to it.
#include "server.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <system_error>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "platform.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

asio::io_context ioc{1};
tcp::acceptor acceptor{ioc};
service svc;
std::atomic<int> windows{0};
// Set when a large body or reply has been freed; the memory goes back once a quiet second follows.
// Bodies of a few hundred kilobytes count: fifty saves of one megabyte at once leave tens of
// megabytes in the heap, which the allocator keeps unless asked.
std::atomic<bool> bigFreed{false};
constexpr std::size_t trimAfter = 256 * 1024;

// A head must be in within this time, on a new connection and between requests alike.
constexpr auto headTime = 10s;
// A body gets this long, then must keep up minRate on average: a 40 MiB save from a slow
// machine takes minutes at most, while a client trickling bytes is dropped within seconds.
constexpr auto bodyGrace = 10s;
constexpr std::size_t minRate = 65536;
constexpr auto stallTime = 15s;
// Beyond the cap, when nothing can be evicted (every connection is a trusted one at work), a
// newcomer is still taken up to this many, then dropped.
constexpr std::size_t hardCap = 256;
constexpr auto youngTime = 1s;

enum class phase { head, waitSlot, body, handling, writing, lingering };

struct conn {
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    phase at = phase::head;
    bool trusted = false;
    bool slot = false;
    bool ended = false;
    bool keepAlive = false;
    unsigned version = 11;
    std::size_t bodyGot = 0;
    steady::time_point bodyStart;
    steady::time_point since = steady::now();  // accepted, or done with its last request
    request rq;
    std::shared_ptr<http::response<http::string_body>> res;
    std::unique_ptr<std::array<char, 65536>> sink;
    std::list<std::shared_ptr<conn>>::iterator place;
    explicit conn(tcp::socket s) : stream(std::move(s)) {}
};
using connPtr = std::shared_ptr<conn>;

std::list<connPtr> conns;  // ordinary connections, oldest first
int slotsFree = bigSlots;
std::deque<std::weak_ptr<conn>> slotQueue;

void readHead(const connPtr& c);
void readBody(const connPtr& c);
void dispatch(const connPtr& c);
void end(const connPtr& c);

steady::time_point bodyDue(const connPtr& c) {
    return std::min(c->bodyStart + bodyGrace + std::chrono::seconds(c->bodyGot / minRate), steady::now() + stallTime);
}

reply plain(int status, const std::string& text) {
    return {status,
            {{"Content-Type", "text/plain; charset=utf-8"}, {"X-Content-Type-Options", "nosniff"}},
            text + "\n",
            true};
}

// A body read into the stream its endpoint works on as it comes: straight from the socket into the
// stream's buffer, each read as large as what is left of it, with no copy in between.
void readStream(const connPtr& c) {
    bodyStream& in = *c->rq.stream;
    if (in.roomLeft() == 0) return dispatch(c);
    c->stream.expires_at(bodyDue(c));
    c->stream.async_read_some(asio::buffer(in.room(), in.roomLeft()), [c](beast::error_code ec, std::size_t n) {
        if (c->ended) return;
        c->bodyGot += n;
        if (n) c->rq.stream->arrived(n);
        if (ec && c->rq.stream->roomLeft() != 0) return end(c);
        readStream(c);
    });
}

void startBody(const connPtr& c) {
    c->at = phase::body;
    c->bodyStart = steady::now();
    c->bodyGot = 0;
    auto length = c->parser->content_length();
    if (length && !c->parser->chunked() && svc.streamFor) {
        try {
            c->rq.stream = svc.streamFor(c->rq, static_cast<std::size_t>(*length));
        } catch (...) {
        }
        if (c->rq.stream) {
            // What came with the head is the body's first bytes (and perhaps the next request's).
            bodyStream& in = *c->rq.stream;
            auto have = c->buffer.data();
            std::size_t n = std::min(have.size(), in.roomLeft());
            if (n) {
                std::memcpy(in.room(), have.data(), n);
                c->buffer.consume(n);
                c->bodyGot += n;
                in.arrived(n);
            }
            return readStream(c);
        }
    }
    // Each read takes what the buffer has room for; 512 bytes at a time would cost more than
    // the rest of a large save.
    c->buffer.reserve(64 * 1024);
    readBody(c);
}

void releaseSlot(const connPtr& c) {
    if (!c->slot) return;
    c->slot = false;
    ++slotsFree;
    while (slotsFree > 0 && !slotQueue.empty()) {
        auto next = slotQueue.front().lock();
        slotQueue.pop_front();
        if (!next || next->ended) continue;
        --slotsFree;
        next->slot = true;
        startBody(next);
    }
}

void end(const connPtr& c) {
    if (c->ended) return;
    c->ended = true;
    // A body cut short must not be stored.
    if (c->rq.stream) c->rq.stream->cutOff();
    beast::error_code ec;
    c->stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    c->stream.socket().close(ec);
    releaseSlot(c);
    conns.erase(c->place);
}

// Drops one connection to make room, oldest first among those that have shown no token and are
// not being answered, then the trusted ones idle between requests. A connection gets a moment
// to send its head before it can be dropped for another: under a burst of new connections the
// newest would otherwise go before a client that connected a moment ago had been read. The young
// are taken only once the connections reach the hard cap.
bool evictOne(bool hard) {
    auto now = steady::now();
    auto evictable = [&](const connPtr& c) { return hard || now - c->since > youngTime; };
    for (auto& c : conns)
        if (!c->trusted && c->at != phase::handling && c->at != phase::writing && evictable(c)) {
            end(connPtr(c));
            return true;
        }
    for (auto& c : conns)
        if (c->at == phase::head && c->trusted && evictable(c)) {
            end(connPtr(c));
            return true;
        }
    return false;
}

// Reads and drops what the client still sends, so that closing does not reset the connection
// and cost the client the reply it has not read yet.
void linger(const connPtr& c, steady::duration wait) {
    c->at = phase::lingering;
    beast::error_code ec;
    c->stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    c->stream.expires_after(wait);
    if (!c->sink) c->sink = std::make_unique<std::array<char, 65536>>();
    c->stream.async_read_some(asio::buffer(*c->sink), [c, wait](beast::error_code e, std::size_t) {
        if (c->ended) return;
        if (e) return end(c);
        linger(c, wait);
    });
}

// What follows a reply written whole: the next request, the linger, or the end.
void replied(const connPtr& c, beast::error_code ec, bool keep, bool drainAfter) {
    if (ec) return end(c);
    if (drainAfter) return linger(c, 5s);
    if (!keep) return end(c);
    readHead(c);
}

// A reply sent from where its texts stand: the head, the body and the fixed text, then a file part
// in pieces through one buffer and its tail. A file that ends early ends the connection, since its
// length has been promised.
struct partSend {
    http::response<http::empty_body> head;
    std::optional<http::response_serializer<http::empty_body>> sr;  // made once head is whole
    std::string body;
    std::string_view fixed;
    filePart part;
    std::uint64_t sent = 0;
    std::unique_ptr<char[]> buf;
    std::size_t bufSize = 0;
};
constexpr std::size_t partPiece = 1 << 20;

void sendPiece(const connPtr& c, std::shared_ptr<partSend> ps, bool keep, bool drainAfter) {
    if (ps->sent == ps->part.size) {
        asio::async_write(c->stream, asio::buffer(ps->part.tail), [c, ps, keep, drainAfter](beast::error_code ec, std::size_t) {
            if (c->ended) return;
            replied(c, ec, keep, drainAfter);
        });
        return;
    }
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(ps->bufSize, ps->part.size - ps->sent));
    std::ptrdiff_t n = readAt(*ps->part.file, ps->sent, ps->buf.get(), want);
    if (n <= 0) return end(c);
    ps->sent += static_cast<std::uint64_t>(n);
    asio::async_write(c->stream, asio::buffer(ps->buf.get(), static_cast<std::size_t>(n)),
                      [c, ps, keep, drainAfter](beast::error_code ec, std::size_t) {
                          if (c->ended) return;
                          if (ec) return end(c);
                          sendPiece(c, ps, keep, drainAfter);
                      });
}

void sendWithPart(const connPtr& c, reply out, bool drainAfter) {
    auto ps = std::make_shared<partSend>();
    ps->head = http::response<http::empty_body>(static_cast<http::status>(out.status), c->version);
    for (auto& [k, v] : out.headers) ps->head.set(k, v);
    ps->body = std::move(out.body);
    ps->fixed = out.fixed;
    if (out.part) ps->part = std::move(*out.part);
    bool keep = c->keepAlive && !out.close && !drainAfter;
    ps->head.keep_alive(keep);
    std::uint64_t length = ps->body.size() + ps->fixed.size() + ps->part.size + ps->part.tail.size();
    ps->head.content_length(length);
    ps->bufSize = static_cast<std::size_t>(std::min<std::uint64_t>(partPiece, ps->part.size));
    if (ps->bufSize) ps->buf.reset(new char[ps->bufSize]);
    c->stream.expires_after(30s + std::chrono::seconds(length / minRate));
    ps->sr.emplace(ps->head);
    http::async_write_header(c->stream, *ps->sr, [c, ps, keep, drainAfter](beast::error_code ec, std::size_t) {
        if (c->ended) return;
        if (ec) return end(c);
        std::array<asio::const_buffer, 2> first{asio::buffer(ps->body), asio::buffer(ps->fixed)};
        asio::async_write(c->stream, first, [c, ps, keep, drainAfter](beast::error_code e, std::size_t) {
            if (c->ended) return;
            if (e) return end(c);
            sendPiece(c, ps, keep, drainAfter);
        });
    });
}

void send(const connPtr& c, reply out, bool drainAfter) {
    c->at = phase::writing;
    if (out.part || !out.fixed.empty()) return sendWithPart(c, std::move(out), drainAfter);
    auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(out.status), c->version);
    for (auto& [k, v] : out.headers) res->set(k, v);
    res->body() = std::move(out.body);
    res->keep_alive(c->keepAlive && !out.close && !drainAfter);
    res->prepare_payload();
    c->res = res;
    c->stream.expires_after(30s + std::chrono::seconds(res->body().size() / minRate));
    http::async_write(c->stream, *res, [c, drainAfter](beast::error_code ec, std::size_t) {
        if (c->ended) return;
        bool keep = c->res->keep_alive();
        c->res.reset();
        replied(c, ec, keep, drainAfter);
    });
}

// Runs the endpoint on a thread of its own and brings its reply back to the network thread.
void dispatch(const connPtr& c) {
    c->at = phase::handling;
    c->stream.expires_never();
    c->keepAlive = c->parser->get().keep_alive() && !c->rq.tooLarge;
    if (!c->rq.tooLarge) c->rq.body = std::move(c->parser->get().body());
    c->parser.reset();
    try {
        std::thread([c] {
            reply out;
            try {
                out = svc.handle(c->rq);
            } catch (...) {
                out = plain(500, "error");
            }
            asio::post(ioc, [c, out = std::move(out)]() mutable {
                bool tooLarge = c->rq.tooLarge;
                std::size_t in = c->rq.stream ? c->rq.stream->length() : c->rq.body.size();
                if (in > trimAfter || out.body.size() > trimAfter || (out.part && out.part->size > trimAfter))
                    bigFreed = true;
                c->rq = request();
                releaseSlot(c);
                if (c->ended) return;
                // A body past the limit was left unread on the connection.
                send(c, std::move(out), tooLarge);
            });
        }).detach();
    } catch (const std::system_error&) {
        end(c);
    }
}

void readBody(const connPtr& c) {
    c->stream.expires_at(bodyDue(c));
    http::async_read_some(c->stream, c->buffer, *c->parser, [c](beast::error_code ec, std::size_t n) {
        if (c->ended) return;
        c->bodyGot += n;
        if (ec == http::error::body_limit) {
            c->rq.tooLarge = true;
            return dispatch(c);
        }
        if (ec) return end(c);
        if (c->parser->is_done()) return dispatch(c);
        readBody(c);
    });
}

request headOf(const http::request_parser<http::string_body>& parser) {
    const auto& h = parser.get();
    request rq;
    rq.method = std::string(h.method_string());
    std::string target(h.target());
    std::size_t q = target.find('?');
    rq.path = target.substr(0, q);
    if (q != std::string::npos) rq.query = target.substr(q + 1);
    for (const auto& field : h) {
        std::string name(field.name_string());
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (!rq.headers.emplace(name, std::string(field.value())).second) rq.repeated.insert(name);
    }
    return rq;
}

// An open liveness socket and what it is still to be told: one message on its way at most, and
// the latest one told meanwhile, which says all the others would have.
struct window {
    std::shared_ptr<websocket::stream<beast::tcp_stream>> ws;
    bool writing = false;
    std::optional<std::string> next;
    std::string sending;
};
std::list<std::shared_ptr<window>> openSockets;

void sendNext(const std::shared_ptr<window>& w) {
    if (w->writing || !w->next) return;
    w->sending = std::move(*w->next);
    w->next.reset();
    w->writing = true;
    w->ws->text(true);
    w->ws->async_write(asio::buffer(w->sending), [w](beast::error_code ec, std::size_t) {
        w->writing = false;
        // A socket that fails to take it is ending: its read reports that.
        if (!ec) sendNext(w);
    });
}

void watchWindow(std::shared_ptr<websocket::stream<beast::tcp_stream>> ws,
                 std::shared_ptr<beast::flat_buffer> buf) {
    ws->async_read(*buf, [ws, buf](beast::error_code ec, std::size_t) {
        if (ec) {
            openSockets.remove_if([&](const std::shared_ptr<window>& w) { return w->ws == ws; });
            --windows;
            try {
                svc.windowClosed();
            } catch (...) {
            }
            return;
        }
        buf->clear();
        watchWindow(ws, buf);
    });
}

// Turns the connection into a window's liveness socket. It is never timed out: a hidden or
// frozen page sends nothing for hours, and the socket closes when its window does.
void upgrade(const connPtr& c) {
    if (static_cast<std::size_t>(windows.load()) >= windowCap) {
        c->keepAlive = false;
        return send(c, plain(503, "busy"), false);
    }
    c->stream.expires_never();
    auto ws = std::make_shared<websocket::stream<beast::tcp_stream>>(std::move(c->stream));
    c->ended = true;
    releaseSlot(c);
    conns.erase(c->place);
    websocket::stream_base::timeout t{30s, websocket::stream_base::none(), false};
    ws->set_option(t);
    ws->read_message_max(4096);
    auto head = std::make_shared<http::request<http::string_body>>(c->parser->release());
    ws->async_accept(*head, [ws, head](beast::error_code ec) {
        if (ec) return;
        ++windows;
        auto w = std::make_shared<window>();
        w->ws = ws;
        openSockets.push_back(w);
        watchWindow(ws, std::make_shared<beast::flat_buffer>());
    });
}

void onHead(const connPtr& c, beast::error_code ec, std::size_t n) {
    if (c->ended) return;
    // A declared length past the limit is refused as soon as the headers are in.
    bool overLimit = ec == http::error::body_limit;
    if (ec && !overLimit) {
        if (ec == http::error::header_limit) {
            c->keepAlive = false;
            return send(c, plain(431, "header too large"), true);
        }
        return end(c);
    }
    c->version = c->parser->get().version();
    if (n > headLimit) {
        c->keepAlive = false;
        return send(c, plain(431, "header too large"), true);
    }
    c->rq = headOf(*c->parser);
    c->rq.tooLarge = overLimit;
    verdict v;
    try {
        v = svc.admit(c->rq);
    } catch (...) {
        return end(c);
    }
    if (v.now) {
        c->keepAlive = false;
        c->rq = request();
        return send(c, std::move(*v.now), true);
    }
    c->trusted = c->trusted || v.trusted;
    if (v.live) return upgrade(c);
    if (overLimit || c->parser->is_done()) return dispatch(c);
    auto length = c->parser->content_length();
    if (length && *length <= bigBody) return startBody(c);
    // A big body, or one of unknown length, waits for a slot with no deadline of its own: the
    // client is waiting on us then, not we on it.
    if (slotsFree > 0) {
        --slotsFree;
        c->slot = true;
        return startBody(c);
    }
    c->at = phase::waitSlot;
    c->stream.expires_never();
    slotQueue.push_back(c);
}

void readHead(const connPtr& c) {
    c->at = phase::head;
    c->since = steady::now();
    c->parser.emplace();
    c->parser->header_limit(headLimit);
    c->parser->body_limit(bodyLimit);
    c->stream.expires_after(headTime);
    http::async_read_header(c->stream, c->buffer, *c->parser,
                            [c](beast::error_code ec, std::size_t n) { onHead(c, ec, n); });
}

// Gives whether the connection comes from a program of this user's. Every route, the main page
// and the liveness socket among them, is behind this: the page holds the token, and another user
// of the same computer reaches the same loopback address.
bool fromThisUser(const tcp::socket& s) {
    beast::error_code ec, ec2;
    auto peer = s.remote_endpoint(ec);
    auto ours = s.local_endpoint(ec2);
    if (ec || ec2 || !peer.address().is_v4() || !ours.address().is_v4()) return false;
    return peerIsThisUser(peer.address().to_v4().to_uint(), peer.port(), ours.address().to_v4().to_uint(),
                          ours.port());
}

void take(tcp::socket s) {
    // Refused before the caps are looked at, so that another user's connections never push out
    // this user's.
    if (!fromThisUser(s)) {
        beast::error_code ec;
        s.close(ec);
        return;
    }
    if (conns.size() >= connectionCap && !evictOne(false) && conns.size() >= hardCap && !evictOne(true)) {
        beast::error_code ec;
        s.close(ec);
        return;
    }
    auto c = std::make_shared<conn>(std::move(s));
    conns.push_back(c);
    c->place = std::prev(conns.end());
    readHead(c);
}

void acceptNext() {
    acceptor.async_accept([](beast::error_code ec, tcp::socket s) {
        if (!ec) {
            try {
                take(std::move(s));
            } catch (...) {
            }
            return acceptNext();
        }
        // Out of descriptors: dropping a connection makes room. Whatever the error, accepting
        // goes on after a pause rather than spinning.
        if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
            ec == asio::error::no_memory)
            evictOne(true);
        auto pause = std::make_shared<asio::steady_timer>(ioc, 50ms);
        pause->async_wait([pause](beast::error_code) { acceptNext(); });
    });
}

}  // namespace

bool listenOn(int port) {
    beast::error_code ec;
    if (acceptor.is_open()) acceptor.close(ec);
    acceptor.open(tcp::v4(), ec);
    if (ec) return false;
    prepareListener(static_cast<std::uintptr_t>(acceptor.native_handle()));
    acceptor.bind({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        acceptor.close(ec);
        return false;
    }
    return true;
}

int listeningPort() {
    beast::error_code ec;
    auto ep = acceptor.local_endpoint(ec);
    return ec ? 0 : ep.port();
}

int openWindows() { return windows.load(); }

void tellWindows(const std::string& text) {
    asio::post(ioc, [text] {
        for (const auto& w : openSockets) {
            w->next = text;
            sendNext(w);
        }
    });
}

void serve(service s) {
    svc = std::move(s);
    try {
        std::thread([] {
            bool pending = false;
            for (;;) {
                std::this_thread::sleep_for(1s);
                if (bigFreed.exchange(false)) {
                    pending = true;
                } else if (pending) {
                    pending = false;
                    releaseMemory();
                }
            }
        }).detach();
    } catch (const std::system_error&) {
    }
    asio::post(ioc, [] { acceptNext(); });
    for (;;) {
        try {
            ioc.run();
        } catch (...) {
        }
        ioc.restart();
    }
}

std::string loopbackExchange(const std::string& address, const std::string& requestText, std::size_t limit) {
    std::size_t colon = address.rfind(':');
    if (colon == std::string::npos) return "";
    beast::error_code ec;
    auto ip = asio::ip::make_address_v4(address.substr(0, colon), ec);
    if (ec) return "";
    unsigned short port = static_cast<unsigned short>(std::atoi(address.c_str() + colon + 1));
    try {
        asio::io_context client;
        beast::tcp_stream stream(client);
        stream.expires_after(3s);
        std::string got;
        std::array<char, 65536> chunk;
        std::function<void(beast::error_code, std::size_t)> onRead = [&](beast::error_code e, std::size_t n) {
            got.append(chunk.data(), n);
            if (e || got.size() >= limit) return;
            stream.async_read_some(asio::buffer(chunk), onRead);
        };
        stream.async_connect(tcp::endpoint(ip, port), [&](beast::error_code e) {
            if (e) return;
            asio::async_write(stream, asio::buffer(requestText), [&](beast::error_code e2, std::size_t) {
                if (!e2) stream.async_read_some(asio::buffer(chunk), onRead);
            });
        });
        client.run();
        if (got.size() > limit) got.resize(limit);
        return got;
    } catch (...) {
        return "";
    }
}

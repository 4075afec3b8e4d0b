// The kernel's tables of TCP sockets as Linux writes them in /proc/net/tcp and /proc/net/tcp6:
// who owns the socket at one end of a loopback connection. Kept apart from the platform file so
// that the rows the kernel writes are checked by the unit tests on every build.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

// One end of a connection over IPv4: the address in host order and the port.
struct tcpEnd {
    std::uint32_t address = 0;
    unsigned short port = 0;
};

namespace tcptable {

// Gives the number written in hexadecimal digits, or nothing when s holds anything else.
inline std::optional<std::uint32_t> hexNumber(std::string_view s) {
    if (s.empty() || s.size() > 8) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return std::nullopt;
        n = n << 4 | static_cast<std::uint32_t>(d);
    }
    return n;
}

// Gives the IPv4 end that a table's "ADDRESS:PORT" field names. The kernel prints the address as
// the words of its bytes in network order, each read as a number of this machine's own order, so
// the bytes come back by copying the words; an IPv6 field names an IPv4 end only when it holds a
// mapped address (::ffff:a.b.c.d), which is how a dual-stack socket's IPv4 connection appears.
inline std::optional<tcpEnd> endOf(std::string_view field, bool v6) {
    std::size_t colon = field.find(':');
    std::size_t digits = v6 ? 32 : 8;
    if (colon != digits) return std::nullopt;
    std::array<unsigned char, 16> bytes{};
    for (std::size_t w = 0; w < digits / 8; ++w) {
        auto word = hexNumber(field.substr(w * 8, 8));
        if (!word) return std::nullopt;
        std::memcpy(bytes.data() + w * 4, &*word, 4);
    }
    const unsigned char* v4 = bytes.data();
    if (v6) {
        static constexpr unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        if (std::memcmp(bytes.data(), mapped, 12) != 0) return std::nullopt;
        v4 = bytes.data() + 12;
    }
    auto port = hexNumber(field.substr(colon + 1));
    if (!port || *port > 0xffff || field.size() - colon - 1 != 4) return std::nullopt;
    tcpEnd e;
    e.address = std::uint32_t(v4[0]) << 24 | std::uint32_t(v4[1]) << 16 | std::uint32_t(v4[2]) << 8 | v4[3];
    e.port = static_cast<unsigned short>(*port);
    return e;
}

// Gives the next field of a row, blanks skipped, and moves at past it.
inline std::string_view nextField(std::string_view row, std::size_t& at) {
    while (at < row.size() && row[at] == ' ') ++at;
    std::size_t from = at;
    while (at < row.size() && row[at] != ' ') ++at;
    return row.substr(from, at - from);
}

// A socket in TIME_WAIT has been closed by its program and belongs to no one: the kernel writes
// uid 0 for it, which must not pass for root's.
constexpr std::string_view timeWait = "06";

}  // namespace tcptable

// Gives the uid that owns the socket whose own end is local and whose far end is remote, from the
// text of /proc/net/tcp (v6 false) or /proc/net/tcp6 (v6 true), or nothing when no live socket
// of the table has those ends. The first line is the table's heading and never matches.
inline std::optional<std::uint32_t> tcpOwner(std::string_view table, bool v6, tcpEnd local, tcpEnd remote) {
    using namespace tcptable;
    std::size_t start = 0;
    while (start < table.size()) {
        std::size_t stop = table.find('\n', start);
        if (stop == std::string_view::npos) stop = table.size();
        std::string_view row = table.substr(start, stop - start);
        start = stop + 1;
        // The fields: slot, local end, far end, state, queues, timer, retransmits, uid.
        std::size_t at = 0;
        nextField(row, at);
        auto here = endOf(nextField(row, at), v6);
        if (!here || here->port != local.port || here->address != local.address) continue;
        auto there = endOf(nextField(row, at), v6);
        if (!there || there->port != remote.port || there->address != remote.address) continue;
        if (nextField(row, at) == timeWait) continue;
        for (int skip = 0; skip < 3; ++skip) nextField(row, at);
        std::string_view uid = nextField(row, at);
        if (uid.empty() || uid.size() > 10 || uid.find_first_not_of("0123456789") != std::string_view::npos) continue;
        std::uint64_t n = 0;
        for (char c : uid) n = n * 10 + static_cast<std::uint64_t>(c - '0');
        if (n > 0xffffffffu) continue;
        return static_cast<std::uint32_t>(n);
    }
    return std::nullopt;
}

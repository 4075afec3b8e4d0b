// Tests of reading who owns a connection's far end from the kernel's TCP tables, on rows as Linux
// writes them on this (little-endian) machine: the program's listener and accepted socket beside
// the peer's own socket, closed sockets, other loopback addresses and dual-stack sockets.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tcptable.h"

namespace {

constexpr std::uint32_t loopback = 0x7f000001;  // 127.0.0.1
constexpr std::uint32_t loopback2 = 0x7f000002;

// Port 47954 (BB52) listens; 54606 (D54E) is a client of uid 1001 and 54607 (D54F) one of uid
// 1000; 54608 (D550) has closed and waits; 127.0.0.2:54609 (D551) is uid 1002's; the second
// client on 54610 (D552) came from 127.0.0.2 with the port of the first client of 127.0.0.1.
const std::string v4Table =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode                                                     \n"
    "   0: 0100007F:BB52 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 704264 1 00000000b0b344fe 100 0 0 10 0                    \n"
    "   1: 0100007F:BB52 0100007F:D54E 01 00000000:00000000 00:00000000 00000000  1000        0 704301 1 0000000016b949ad 20 4 30 10 -1                   \n"
    "   2: 0100007F:D54E 0100007F:BB52 01 00000000:00000000 00:00000000 00000000  1001        0 704300 1 00000000e0d15f86 20 4 30 10 -1                   \n"
    "   3: 0100007F:D54F 0100007F:BB52 01 00000000:00000000 00:00000000 00000000  1000        0 704302 1 000000006daac151 20 4 30 10 -1                   \n"
    "   4: 0100007F:D550 0100007F:BB52 06 00000000:00000000 03:0000176E 00000000     0        0 0 3 0000000016b949ad                                      \n"
    "   5: 0200007F:D551 0100007F:BB52 01 00000000:00000000 00:00000000 00000000  1002        0 704310 1 00000000f5402907 20 4 30 10 -1                   \n"
    "   6: 0200007F:D54E 0100007F:BB52 01 00000000:00000000 00:00000000 00000000  1003        0 704311 1 00000000f5402908 20 4 30 10 -1                   \n"
    "   7: 0100007F:D553 0100007F:BB52 08 00000001:00000000 01:00000014 00000000 4294967294       0 704320 1 00000000f5402909 20 4 30 10 -1                \n";

// A dual-stack listener on 48935 (BF27) with a client through ::ffff:127.0.0.1 on 44718 (AEAE),
// uid 1004, and one through ::1 on 55808 (DA00), uid 1005.
const std::string v6Table =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000000000000:BF27 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 722153 1 00000000bb051b88 100 0 0 10 0\n"
    "   1: 0000000000000000FFFF00000100007F:BF27 0000000000000000FFFF00000100007F:AEAE 01 00000000:00000000 00:00000000 00000000  1000        0 722155 1 00000000e0d15f86 20 0 0 10 -1\n"
    "   2: 00000000000000000000000001000000:BF27 00000000000000000000000001000000:DA00 01 00000000:00000000 00:00000000 00000000  1000        0 722157 1 000000006daac151 20 0 0 10 -1\n"
    "   3: 00000000000000000000000001000000:DA00 00000000000000000000000001000000:BF27 01 00000000:00000000 00:00000000 00000000  1005        0 722156 2 00000000b539dd02 20 0 0 10 -1\n"
    "   4: 0000000000000000FFFF00000100007F:AEAE 0000000000000000FFFF00000100007F:BF27 01 00000000:00000000 00:00000000 00000000  1004        0 722154 2 00000000f5402907 20 0 0 10 -1\n";

TEST(TcpTable, OwnerOfThePeersEnd) {
    const tcpEnd listener{loopback, 47954};
    const struct {
        const char* what;
        const std::string& table;
        bool v6;
        tcpEnd peer, ours;
        std::optional<std::uint32_t> want;
    } cases[] = {
        {"another user's client, not our accepted socket's uid", v4Table, false, {loopback, 54606}, listener, 1001},
        {"this user's client", v4Table, false, {loopback, 54607}, listener, 1000},
        {"a closed client in TIME_WAIT owns nothing", v4Table, false, {loopback, 54608}, listener, std::nullopt},
        {"a client from another loopback address", v4Table, false, {loopback2, 54609}, listener, 1002},
        {"the same port from another address is another socket", v4Table, false, {loopback2, 54606}, listener, 1003},
        {"the address must match as well as the port", v4Table, false, {loopback, 54609}, listener, std::nullopt},
        {"a uid past 31 bits, closing", v4Table, false, {loopback, 54611}, listener, 4294967294u},
        {"a far end on another port is another connection", v4Table, false, {loopback, 54606}, {loopback, 47955}, std::nullopt},
        {"no such client", v4Table, false, {loopback, 1234}, listener, std::nullopt},
        {"a dual-stack client through a mapped address", v6Table, true, {loopback, 44718}, {loopback, 48935}, 1004},
        {"the listener's own end of it is not the peer's", v6Table, true, {loopback, 48935}, {loopback, 1}, std::nullopt},
        {"a client over ::1 is no IPv4 end", v6Table, true, {loopback, 55808}, {loopback, 48935}, std::nullopt},
        {"an IPv4 table read as IPv6 matches nothing", v4Table, true, {loopback, 54606}, listener, std::nullopt},
        {"an IPv6 table read as IPv4 matches nothing", v6Table, false, {loopback, 44718}, {loopback, 48935}, std::nullopt},
        {"the heading alone", v4Table.substr(0, v4Table.find('\n') + 1), false, {loopback, 54606}, listener, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(tcpOwner(c.table, c.v6, c.peer, c.ours), c.want) << c.what;
}

// Rows that are cut short or carry something other than the kernel's digits name no owner,
// however close they come to the peer's.
TEST(TcpTable, DamagedRowsNameNobody) {
    const tcpEnd peer{loopback, 54606}, ours{loopback, 47954};
    const std::string good = "   2: 0100007F:D54E 0100007F:BB52 01 00000000:00000000 00:00000000 00000000  1001";
    ASSERT_EQ(tcpOwner(good, false, peer, ours), 1001u) << "the row the others spoil";
    const struct {
        const char* what;
        std::string row;
    } cases[] = {
        {"no uid", "   2: 0100007F:D54E 0100007F:BB52 01 00000000:00000000 00:00000000 00000000"},
        {"a uid with letters", "   2: 0100007F:D54E 0100007F:BB52 01 00000000:00000000 00:00000000 00000000  10x1"},
        {"a uid past 32 bits", "   2: 0100007F:D54E 0100007F:BB52 01 00000000:00000000 00:00000000 00000000  4294967296"},
        {"a short address", "   2: 100007F:D54E 0100007F:BB52 01 00000000:00000000 00:00000000 00000000  1001"},
        {"a long port", "   2: 0100007F:0D54E 0100007F:BB52 01 00000000:00000000 00:00000000 00000000  1001"},
        {"no port", "   2: 0100007F 0100007F:BB52 01 00000000:00000000 00:00000000 00000000  1001"},
        {"not hexadecimal", "   2: 0100007G:D54E 0100007F:BB52 01 00000000:00000000 00:00000000 00000000  1001"},
        {"cut after the ends", "   2: 0100007F:D54E 0100007F:BB52"},
    };
    for (const auto& c : cases) EXPECT_EQ(tcpOwner(c.row, false, peer, ours), std::nullopt) << c.what;
}

}  // namespace

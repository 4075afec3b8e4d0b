// Times the check of who owns an accepted loopback connection against the accept path it is added
// to: a client's connect, the accept and both closes, measured with and without peerIsThisUser in
// alternating rounds, beside the same count of idle connections held open (each is two rows of the
// kernel's table). Also times reading /proc/net/tcp and finding the peer's row in it, which is what
// the check falls back to where the kernel has no socket diagnostics.
// Usage (inside a network namespace of its own): tests/netns build/peer_bench [ROUNDS]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform.h"
#include "tcptable.h"

namespace {

using clock_ = std::chrono::steady_clock;

int listener(sockaddr_in& at) {
    int l = socket(AF_INET, SOCK_STREAM, 0);
    at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof at;
    if (l < 0 || bind(l, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(l, 4096) != 0 ||
        getsockname(l, reinterpret_cast<sockaddr*>(&at), &n) != 0) {
        std::perror("listener");
        std::exit(1);
    }
    return l;
}

// One connection accepted; gives the microseconds it took, with what is asked of it in between.
template <typename F>
double one(int l, const sockaddr_in& at, F&& check) {
    auto t0 = clock_::now();
    int c = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(c, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) std::perror("connect"), std::exit(1);
    sockaddr_in peer{};
    socklen_t n = sizeof peer;
    int s = accept(l, reinterpret_cast<sockaddr*>(&peer), &n);
    if (s < 0) std::perror("accept"), std::exit(1);
    if (!check(peer)) std::fprintf(stderr, "refused a connection of our own\n"), std::exit(1);
    // Reset rather than closed, so that the rounds leave no closed sockets waiting out their time
    // in the kernel's table and the idle connections alone make it longer.
    linger now{1, 0};
    setsockopt(c, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    close(s);
    close(c);
    return std::chrono::duration<double, std::micro>(clock_::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    raiseFileLimit();
    sockaddr_in at;
    int l = listener(at);
    std::vector<int> idle;
    for (int held : {0, 1000, 4000}) {
        while (static_cast<int>(idle.size()) < 2 * held) {
            int c = socket(AF_INET, SOCK_STREAM, 0);
            if (c < 0 || connect(c, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
                std::perror("idle connection");
                return 1;
            }
            idle.push_back(c);
            idle.push_back(accept(l, nullptr, nullptr));
        }
        unsigned short port = ntohs(at.sin_port);
        std::uint32_t address = ntohl(at.sin_addr.s_addr);
        auto none = [](const sockaddr_in&) { return true; };
        auto checked = [&](const sockaddr_in& p) {
            return peerIsThisUser(ntohl(p.sin_addr.s_addr), ntohs(p.sin_port), address, port);
        };
        auto table = [&](const sockaddr_in& p) {
            std::ifstream in("/proc/net/tcp");
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            auto uid = tcpOwner(text, false, {ntohl(p.sin_addr.s_addr), ntohs(p.sin_port)}, {address, port});
            return uid && *uid == geteuid();
        };
        for (int i = 0; i < 200; ++i) one(l, at, none), one(l, at, checked);  // warms caches and the kernel's paths
        std::vector<double> floor, check, proc;
        int procRounds = std::max(20, rounds / 20);
        for (int i = 0; i < rounds; ++i) {
            floor.push_back(one(l, at, none));
            check.push_back(one(l, at, checked));
        }
        // Apart from the others: a read of the table leaves the caches cold for what comes next.
        for (int i = 0; i < procRounds; ++i) proc.push_back(one(l, at, table));
        double f = median(floor), c = median(check), p = median(proc);
        std::printf("%5d idle connections: accept path %.1f us, with the check %.1f us (%.2fx, +%.1f us), "
                    "reading /proc/net/tcp instead %.1f us (%.2fx)\n",
                    held, f, c, c / f, c - f, p, p / f);
    }
    for (int fd : idle) close(fd);
    return 0;
}

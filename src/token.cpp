// The per-run token that every request must show, the address this run serves, and the random
// ids of print jobs and files: lowercase hex of random bytes.
#include "token.h"

#include <vector>

#include "platform.h"

std::string token;
std::string serverAddress;

std::string hexOf(const unsigned char* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

static std::string randomHex(std::size_t n) {
    std::vector<unsigned char> b(n);
    randomBytes(b.data(), n);
    return hexOf(b.data(), n);
}

std::string newToken() { return randomHex(24); }
std::string newID() { return randomHex(10); }

bool sameToken(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

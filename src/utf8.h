// The one check of UTF-8 as the program takes it (in JSON strings, file names and Word text): no
// overlong forms, no surrogates, nothing past U+10FFFF.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "bytes.h"

// Gives the length of the UTF-8 sequence that p[0] opens within the n bytes there are (n > 0):
// 0 when it is no UTF-8 (no lead, a bad tail, an overlong form, a surrogate, past U+10FFFF), or
// -1 when n cuts it off.
inline int utf8Sequence(const unsigned char* p, std::size_t n) {
    unsigned char c = p[0];
    if (c < 0x80) return 1;
    int len = c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
    for (int k = 1; k < len; ++k) {
        if (static_cast<std::size_t>(k) >= n) return -1;
        unsigned char t = p[k];
        if ((t & 0xC0) != 0x80) return 0;
        if (k == 1 && ((c == 0xE0 && t < 0xA0) || (c == 0xED && t > 0x9F) || (c == 0xF0 && t < 0x90) ||
                       (c == 0xF4 && t > 0x8F)))
            return 0;
    }
    return len;
}

// How many of the eight bytes of w a scan may pass over at once: those before the first byte
// flagged in stop (the high bit of each byte where the caller's own run ends, 0 for none) or the
// first lead byte of a sequence longer than two bytes, provided they hold only ASCII and whole
// two-byte sequences (Hebrew among them). A word without any such byte is passed over whole, or
// but its last byte when that opens a sequence. 0: the first byte needs the byte-by-byte check.
inline std::size_t utf8Run(std::uint64_t w, std::uint64_t stop) {
    // Each byte's top three bits, moved to its high bit.
    std::uint64_t b7 = w & byteHighs, b6 = (w << 1) & byteHighs, b5 = (w << 2) & byteHighs;
    std::uint64_t tails = b7 & ~b6, leads = b7 & b6 & ~b5, longer = b7 & b6 & b5;
    // C0 and C1 open only overlong forms: bits 4 to 1 of the byte all clear.
    std::uint64_t low = w & (byteOnes * 0x1E);
    std::uint64_t overlong = leads & ~((low + byteOnes * 0x7F) | low);
    std::uint64_t special = stop | longer;
    int k = special ? std::countr_zero(special) >> 3 : 8;
    std::uint64_t before = k == 8 ? ~0ull : (1ull << (8 * k)) - 1;
    std::uint64_t through = k >= 7 ? ~0ull : (1ull << (8 * (k + 1))) - 1;
    if ((overlong & before) != 0 || ((tails ^ (leads << 8)) & through) != 0) return 0;
    return k == 8 ? 8 - (leads >> 63) : static_cast<std::size_t>(k);
}

// Moves i over valid UTF-8 as far as n; a sequence that n cuts off is left for the text still to
// come, i at its start. false: the text is no UTF-8.
inline bool utf8Through(const char* s, std::size_t& i, std::size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (i < n) {
        if (i + 8 <= n) {
            if (std::size_t run = utf8Run(word8(s + i), 0)) {
                i += run;
                continue;
            }
        }
        int len = utf8Sequence(p + i, n - i);
        if (len < 0) return true;
        if (len == 0) return false;
        i += static_cast<std::size_t>(len);
    }
    return true;
}

// Tests of bytes shared by the readers of text: the ASCII classes, and eight bytes at a time for
// the scans that pass over texts as long as the whole stored document.
#pragma once

#include <cstdint>
#include <cstring>

inline bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline constexpr std::uint64_t byteOnes = 0x0101010101010101ull, byteHighs = 0x8080808080808080ull;
inline std::uint64_t word8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
// The high bit of a byte is set where w holds a zero byte (exact as to whether there is one).
inline std::uint64_t zeroBytes(std::uint64_t w) { return (w - byteOnes) & ~w & byteHighs; }
inline std::uint64_t bytesEqual(std::uint64_t w, unsigned char c) { return zeroBytes(w ^ (byteOnes * c)); }

// Test driver for the Word package tests: decodes a Doc from a JSON file and writes its package.
// Usage: docx_pack DOC.json OUT.docx [UNIX-SECONDS]. Exits 2 when the Doc does not decode and 3
// when the package cannot be built, so that the checker can tell the two apart.
#include "docx.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: docx_pack DOC.json OUT.docx [UNIX-SECONDS]\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto j = nlohmann::json::parse(text, nullptr, false);
    Doc doc;
    if (j.is_discarded() || !decodeDoc(j, doc)) return 2;
    auto now = std::chrono::system_clock::now();
    if (argc > 3) now = std::chrono::system_clock::from_time_t(std::time_t(std::atoll(argv[3])));
    std::string bytes;
    if (!makeDocx(doc, "Tarsilo", bytes, now)) return 3;
    std::ofstream out(argv[2], std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return out ? 0 : 1;
}

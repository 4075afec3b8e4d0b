// Times makeDocx on one Doc, and zlib alone deflating the same XML parts (taken back out of the
// package), and prints both as one JSON line for run.js. Usage: docx_bench DOC.json [ROUNDS].
#include "docx.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

using clk = std::chrono::steady_clock;

std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--) v = v << 8 | std::uint8_t(s[at + i]);
    return v;
}

// Gives the uncompressed entries of a package whose entries stand back to back from the start.
std::vector<std::pair<std::string, std::string>> entries(const std::string& zip) {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t at = 0; le(zip, at, 4) == 0x04034b50;) {
        std::uint32_t packed = le(zip, at + 18, 4), size = le(zip, at + 22, 4), nameLen = le(zip, at + 26, 2);
        std::string name = zip.substr(at + 30, nameLen), data(size, '\0');
        z_stream zs{};
        inflateInit2(&zs, -MAX_WBITS);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + at + 30 + nameLen));
        zs.avail_in = packed;
        zs.next_out = reinterpret_cast<Bytef*>(data.data());
        zs.avail_out = size;
        inflate(&zs, Z_FINISH);
        inflateEnd(&zs);
        out.emplace_back(name, data);
        at += 30 + nameLen + packed;
    }
    return out;
}

struct timing {
    double median = 0, min = 0;
};

timing of(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front()};
}

// Times each of the functions once per round, in turn, so that all of them see the same load.
template <class... F>
std::vector<timing> measure(int rounds, F... f) {
    for (int i = 0; i < rounds / 10 + 1; i++) (f(), ...);  // warm caches and allocators
    std::vector<std::vector<double>> ms(sizeof...(F));
    for (int i = 0; i < rounds; i++) {
        std::size_t k = 0;
        auto one = [&](auto& g) {
            auto t0 = clk::now();
            g();
            ms[k++].push_back(std::chrono::duration<double, std::milli>(clk::now() - t0).count());
        };
        (one(f), ...);
    }
    std::vector<timing> out;
    for (auto& m : ms) out.push_back(of(m));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: docx_bench DOC.json [ROUNDS]\n");
        return 1;
    }
    int rounds = argc > 2 ? std::atoi(argv[2]) : 300;
    std::ifstream in(argv[1], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Doc doc;
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !decodeDoc(j, doc)) {
        std::fprintf(stderr, "not a Doc\n");
        return 2;
    }
    std::string package;
    if (!makeDocx(doc, "Tarsilo", package)) return 3;
    std::vector<std::string> xml;
    std::size_t xmlBytes = 0;
    for (auto& [name, data] : entries(package))
        if (name.ends_with(".xml") || name.ends_with(".rels")) {
            xmlBytes += data.size();
            xml.push_back(data);
        }

    // zlib alone: the same settings on one reused stream, into a buffer sized once.
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string buf;
    auto times = measure(
        rounds,
        [&] {
            std::string out;
            if (!makeDocx(doc, "Tarsilo", out)) std::abort();
        },
        [&] {
            for (const std::string& part : xml) {
                deflateReset(&zs);
                buf.resize(deflateBound(&zs, uLong(part.size())));
                zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
                zs.avail_in = uInt(part.size());
                zs.next_out = reinterpret_cast<Bytef*>(buf.data());
                zs.avail_out = uInt(buf.size());
                if (deflate(&zs, Z_FINISH) != Z_STREAM_END) std::abort();
            }
        });
    deflateEnd(&zs);
    timing build = times[0], zlibOnly = times[1];

    std::printf("{\"blocks\":%zu,\"xmlBytes\":%zu,\"packageBytes\":%zu,\"makeDocx\":{\"median\":%.4f,\"min\":%.4f},"
                "\"zlib\":{\"median\":%.4f,\"min\":%.4f}}\n",
                doc.blocks.size(), xmlBytes, package.size(), build.median, build.min, zlibOnly.median, zlibOnly.min);
    return 0;
}

// The carried page libraries as a client takes them: gzipped as carried, or inflated once.
#include "weblibs.h"

#include <cctype>
#include <map>
#include <mutex>
#include <string>

#include <zlib.h>

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Only a is lowered before the comparison, so b must already be in lower case: "GZIP" matches
// "gzip".
bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

// A weight of zero (q=0, q=0.0, q=0.000) refuses the coding; any other weight takes it.
bool refused(std::string_view params) {
    while (!params.empty()) {
        auto semi = params.find(';');
        std::string_view p = trim(params.substr(0, semi));
        params = semi == std::string_view::npos ? std::string_view{} : params.substr(semi + 1);
        // Parameters other than q are skipped, as is a q with no equals sign; blanks around the
        // sign are allowed.
        if (p.size() < 2 || (p[0] != 'q' && p[0] != 'Q') || trim(p.substr(1)).substr(0, 1) != "=") continue;
        std::string_view v = trim(trim(p.substr(1)).substr(1));
        // An empty weight, or one not starting with 0, takes the coding. For "0.5" the loop below
        // passes the dot and stops at 5, so that is taken too.
        if (v.empty() || v[0] != '0') return false;
        for (char c : v.substr(1))
            if (c != '.' && c != '0') return false;
        return true;
    }
    return false;
}

}  // namespace

bool acceptsGzip(std::string_view header) {
    // Kept apart so that a named gzip outranks the star in either order: "gzip;q=0, *" gives
    // false, "*" alone gives true, and a header with neither gives false.
    std::optional<bool> gzip, any;
    while (!header.empty()) {
        auto comma = header.find(',');
        std::string_view item = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
        auto semi = item.find(';');
        std::string_view coding = trim(item.substr(0, semi));
        bool ok = semi == std::string_view::npos || !refused(item.substr(semi + 1));
        if (sameWord(coding, "gzip") || sameWord(coding, "x-gzip")) gzip = ok;
        else if (coding == "*") any = ok;
    }
    return gzip ? *gzip : any.value_or(false);
}

// The returned view points into the map's own string. Entries are never erased and map nodes do
// not move, so it stays valid as others are added.
std::optional<std::string_view> inflatedLibrary(const webLib& lib) {
    // Kept for the life of the process, like the carried bytes themselves; a client that does not
    // take gzip is rare, so most runs never fill this.
    static std::mutex inflatedLock;
    // Keyed by the address of the first carried byte, not by name or content.
    static std::map<const char*, std::string> inflated;
    std::lock_guard<std::mutex> hold(inflatedLock);
    if (auto it = inflated.find(lib.begin); it != inflated.end()) return std::string_view(it->second);

    z_stream z{};
    // Adding 16 makes zlib expect a gzip header and trailer.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(lib.begin));
    z.avail_in = static_cast<uInt>(lib.end - lib.begin);
    int rc = Z_OK;
    while (rc == Z_OK) {
        std::size_t had = out.size();
        // 1000 compressed bytes start with room for 8096; if that fills up, the next round doubles
        // it to 16192.
        out.resize(had + (out.empty() ? 4 * z.avail_in + 4096 : out.size()));
        z.next_out = reinterpret_cast<Bytef*>(out.data() + had);
        z.avail_out = static_cast<uInt>(out.size() - had);
        rc = inflate(&z, Z_NO_FLUSH);
        // Cuts the unwritten tail, so the size is again the count of real bytes, where the next
        // round goes on writing.
        out.resize(out.size() - z.avail_out);
        if (rc == Z_BUF_ERROR && z.avail_in != 0) rc = Z_OK;
    }
    inflateEnd(&z);
    // Data that is cut short, damaged or followed by more bytes gives none and is not stored, so a
    // later call tries again.
    if (rc != Z_STREAM_END || z.avail_in != 0) return std::nullopt;
    out.shrink_to_fit();
    return std::string_view(inflated.emplace(lib.begin, std::move(out)).first->second);
}

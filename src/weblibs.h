// The page libraries the executable carries whole from node_modules (a typesetter, readers of
// documents), kept in read-only data and sent only to the page that asks for one.
#pragma once

#include <optional>
#include <string_view>

struct webLib {
    const char* name;  // as asked for under /lib/
    const char* begin;
    const char* end;
    bool gzipped = false;  // the bytes are the library gzipped; the rest are carried as they are
};

// Ends with an entry whose name is null.
extern const webLib webLibs[];

// Gives whether a request's Accept-Encoding takes gzip.
bool acceptsGzip(std::string_view acceptEncoding);

// Gives a gzipped library as it was before compression, inflated on the first call and kept, for
// the rare client that does not take gzip; nothing when the carried bytes do not inflate.
std::optional<std::string_view> inflatedLibrary(const webLib& lib);

// The page libraries the executable carries whole from node_modules (a typesetter, readers of
// documents), kept in read-only data and sent only to the page that asks for one.
#pragma once

struct webLib {
    const char* name;  // as asked for under /lib/
    const char* begin;
    const char* end;
};

// Ends with an entry whose name is null.
extern const webLib webLibs[];

// The page scripts the executable carries, joined as web/bundles.txt lists them.
#pragma once

#include <cstddef>

struct webBundle {
    const char* name;  // the bundle's heading in web/bundles.txt
    const char* text;
    std::size_t size;
};

// Ends with an entry whose name is null.
extern const webBundle webBundles[];

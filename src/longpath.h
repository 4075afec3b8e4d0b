// The long form of a Windows path ("\\?\C:\..." or "\\?\UNC\server\share\..."): the system takes
// such a path as it stands, past the old limit of 260 characters that a Documents folder moved
// into OneDrive under a long school name reaches. Written for any character type, so that the
// rules are checked on every build while only the Windows side uses them.
#pragma once

#include <string>
#include <string_view>

// Gives path in the long form, or empty text when that cannot be done without the system's help:
// a relative path, one from the current drive's root ("\x"), or one with a part the system would
// have read differently ("." or "..", or a name ending in a dot or a blank, which the ordinary
// form trims and the long form keeps). Slashes become backslashes and repeated separators one.
// A path already in the long form, or a device path ("\\.\"), comes back as it is.
template <typename C>
std::basic_string<C> longPathForm(std::basic_string_view<C> path) {
    using text = std::basic_string<C>;
    auto sep = [](C c) { return c == C('\\') || c == C('/'); };
    if (path.size() >= 4 && sep(path[0]) && sep(path[1]) && (path[2] == C('?') || path[2] == C('.')) &&
        sep(path[3]))
        return text(path);

    auto letter = [](C c) { return (c >= C('A') && c <= C('Z')) || (c >= C('a') && c <= C('z')); };
    text head;
    std::size_t at = 0;
    if (path.size() >= 3 && sep(path[0]) && sep(path[1]) && !sep(path[2])) {
        head = {C('\\'), C('\\'), C('?'), C('\\'), C('U'), C('N'), C('C'), C('\\')};
        at = 2;
    } else if (path.size() >= 3 && letter(path[0]) && path[1] == C(':') && sep(path[2])) {
        head = {C('\\'), C('\\'), C('?'), C('\\'), path[0], C(':'), C('\\')};
        at = 3;
    } else {
        return {};
    }

    text out = head;
    std::size_t parts = 0;
    while (at < path.size()) {
        while (at < path.size() && sep(path[at])) ++at;
        std::size_t end = at;
        while (end < path.size() && !sep(path[end])) ++end;
        if (end == at) break;
        std::basic_string_view<C> part = path.substr(at, end - at);
        // "." and ".." end in a dot too.
        if (part.back() == C('.') || part.back() == C(' ')) return {};
        if (parts++) out += C('\\');
        out += part;
        at = end;
    }
    // A share is named by its server and its own name; "\\server" alone is no path.
    if (head.size() == 8 && parts < 2) return {};
    if (parts && sep(path.back())) out += C('\\');
    return out;
}

// File helpers over UTF-8 paths: reading whole files and JSON files, examining and listing
// folders, and writeFileSafe, which replaces a file so that it is old or new, never torn.
#include "files.h"

#include <algorithm>

#include "jsonscan.h"
#include "messages.h"

namespace fs = std::filesystem;

fs::path fsPath(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string utf8(const fs::path& p) {
    std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

std::string joinPath(const std::string& folder, const std::string& name) {
    return utf8(fsPath(folder) / fsPath(name));
}

bool isFolder(const std::string& path) { return kindOf(path, true) == pathKind::folder; }

bool appendFile(const std::string& path, std::string& out, std::size_t spare) {
    // The platform's reader takes every path, long ones included, which the C runtime's streams
    // do not on Windows.
    if (isFolder(path)) return false;
    fileReader in;
    fileStamp st = openReader(in, path);
    if (!st.ok) return false;
    return appendFile(in, st.size, out, spare);
}

bool appendFile(fileReader& file, std::uint64_t size, std::string& out, std::size_t spare) {
    std::size_t mark = out.size();
    out.reserve(mark + size + spare);
    out.resize(mark + size);
    std::uint64_t got = 0;
    while (got < size) {
        std::ptrdiff_t n = readAt(file, got, out.data() + mark + got, size - got);
        if (n <= 0) {
            out.resize(mark);
            return false;
        }
        got += static_cast<std::uint64_t>(n);
    }
    return true;
}

std::optional<std::string> readFile(const std::string& path) {
    std::string out;
    if (!appendFile(path, out, 0)) return std::nullopt;
    return out;
}

bool wholeJSON(std::string_view text) {
    std::size_t i = 0;
    skipSpace(text, i);
    if (!scanValue(text, i)) return false;
    skipSpace(text, i);
    return i == text.size();
}

void trimSpace(std::string& text, std::size_t from) {
    std::size_t i = from;
    skipSpace(text, i);
    text.erase(from, i - from);
    while (text.size() > from && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
}

std::optional<std::string> readJSONFile(const std::string& path) {
    auto text = readFile(path);
    if (!text || !wholeJSON(*text)) return std::nullopt;
    trimSpace(*text, 0);
    return text;
}

presence examine(const std::string& path) {
    pathKind k = kindOf(path, false);
    return k == pathKind::missing ? presence::missing : k == pathKind::unknown ? presence::unknown : presence::present;
}

std::vector<std::string> listNames(const std::string& folder) {
    std::vector<std::string> names = folderNames(folder);
    std::sort(names.begin(), names.end());
    return names;
}

std::string parentFolder(const std::string& path) { return utf8(fsPath(path).parent_path()); }

std::optional<std::string> writeSafeWith(const std::string& path, const std::function<bool(fileWriter&)>& fill,
                                         fileStamp* written, const std::function<bool()>& beforeRename) {
    // A folder that cannot be made shows in the write below, with the file system's own words.
    std::string folder = parentFolder(path);
    if (!folder.empty()) makeDirs(folder);
    std::string tmp = path + ".tmp";
    // Whatever stands at the temporary name (a crash's leftover, or a link planted there to
    // carry the write elsewhere) is removed, never written through: the file is made afresh.
    // Flushed before the rename: otherwise a power cut can leave the new name on empty blocks.
    fileWriter w;
    fileResult opened;
    for (int tries = 0; tries < 5; ++tries) {
        if (!isFolder(tmp)) removePath(tmp);
        opened = openWriter(w, tmp, true);
        if (opened.ok || !opened.exists) break;
    }
    if (!opened.ok) return opened.text;
    if (!fill(w) && w.error.empty()) {
        dropWriter(w);
        return msg::badBody;
    }
    fileResult f = finishWriter(w);
    if (!f.ok) return f.text;
    if (written) *written = stampOf(tmp);
    if (beforeRename && !beforeRename()) {
        removePath(tmp);
        return msg::badBody;
    }
    fileResult r = replaceFile(tmp, path);
    if (!r.ok) {
        removePath(tmp);
        return r.text;
    }
    return std::nullopt;
}

std::optional<std::string> writeFileSafe(const std::string& path, std::string_view bytes, fileStamp* written,
                                         const std::function<bool()>& beforeRename) {
    return writeSafeWith(path, [bytes](fileWriter& w) { return writeMore(w, bytes); }, written, beforeRename);
}

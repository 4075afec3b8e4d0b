// Output: the folder under Documents, the names of the teacher's files and their saving under a
// free name, never over another file.
#include "output.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bytes.h"
#include "endpoints.h"
#include "files.h"
#include "identity.h"
#include "messages.h"
#include "platform.h"
#include "requests.h"
#include "storage.h"
#include "token.h"
#include "utf8.h"

using nlohmann::json;

std::string outputDir() {
    std::string dir = joinPath(documentsDir(), appInfo.Folder);
    makeDirs(dir);
    return dir;
}

namespace {

// Splits UTF-8 into code points, each kept as its bytes; a byte that opens no valid sequence
// stands for itself.
std::vector<std::pair<std::uint32_t, std::string_view>> codePoints(std::string_view s) {
    std::vector<std::pair<std::uint32_t, std::string_view>> out;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (std::size_t i = 0; i < s.size();) {
        int len = utf8Sequence(p + i, s.size() - i);
        std::size_t n = len > 0 ? static_cast<std::size_t>(len) : 1;
        std::uint32_t cp = len <= 0 ? 0xFFFD : n == 1 ? p[i] : n == 2 ? p[i] & 0x1F : n == 3 ? p[i] & 0x0F : p[i] & 0x07;
        for (std::size_t k = 1; len > 0 && k < n; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
        out.emplace_back(cp, s.substr(i, n));
        i += n;
    }
    return out;
}

bool isSpace(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool isBidiControl(std::uint32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
           c == 0x061C;
}

bool forbidden(std::uint32_t c) {
    return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' ||
           c == '?' || c == '*';
}

// Windows takes these names, with any extension, for devices: a save under one fails, or on
// Windows "succeeds" into the device. Marked on both targets so that names agree.
void markDeviceName(std::string& name) {
    std::size_t dot = name.find('.');
    std::size_t end = dot == std::string::npos ? name.size() : dot;
    while (end > 0 && name[end - 1] == ' ') --end;
    std::size_t start = name.find_first_not_of(' ');
    if (start == std::string::npos || start >= end) return;
    std::string part = name.substr(start, end - start);
    for (char& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const char* const fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    bool reserved = std::find(std::begin(fixed), std::end(fixed), part) != std::end(fixed);
    if ((part.compare(0, 3, "COM") == 0 || part.compare(0, 3, "LPT") == 0)) {
        std::string_view n = std::string_view(part).substr(3);
        reserved = reserved || (n.size() == 1 && isDigit(n[0])) || n == "\xC2\xB9" || n == "\xC2\xB2" || n == "\xC2\xB3";
    }
    if (reserved) name.insert(name.begin() + static_cast<std::ptrdiff_t>(end), '_');
}

}  // namespace

std::string safeName(std::string_view name, const std::string& fallback, std::size_t most) {
    // Forbidden runs become one space, white space folds to single spaces and is trimmed.
    std::vector<std::string_view> pieces;
    bool gap = false;
    for (auto [cp, bytes] : codePoints(name)) {
        // Direction controls can disguise a name's extension; a leading full stop hides the file.
        if (isBidiControl(cp) || (cp == '.' && pieces.empty())) continue;
        if (forbidden(cp) || isSpace(cp)) {
            gap = true;
            continue;
        }
        if (gap && !pieces.empty()) pieces.push_back(" ");
        gap = false;
        pieces.push_back(bytes);
    }
    while (!pieces.empty() && (pieces.back() == "." || pieces.back() == " ")) pieces.pop_back();
    if (pieces.size() > most) pieces.resize(most);
    std::string out;
    for (auto p : pieces) out += p;
    markDeviceName(out);
    return out.empty() ? fallback : out;
}

std::optional<std::string> freePath(const std::string& folder, const std::string& base, const std::string& ext) {
    // A name whose existence cannot be told is passed over as if taken; the bound keeps a folder
    // that cannot be examined at all from holding the search forever.
    for (int n = 1; n <= 10000; ++n) {
        std::string name = n == 1 ? base + ext : base + " (" + std::to_string(n) + ")" + ext;
        std::string path = joinPath(folder, name);
        presence p = examine(path);
        if (p == presence::missing) return path;
        if (p == presence::unknown && examine(folder) != presence::present) return std::nullopt;
    }
    return std::nullopt;
}

// A file on its way into the output folder goes by a name of the program's own until it is
// whole: a save cut short never leaves a torn file under a name the teacher chose. The name
// cannot come out of safeName, which drops a leading full stop.
static const std::string partPrefix = ".tarsilo-";
static const std::string partSuffix = ".part";
static std::mutex partLock;
static std::set<std::string> partsInUse;

static bool isPartName(const std::string& n, const std::string& ext) {
    std::size_t idLen = 20, head = partPrefix.size();
    if (n.size() != head + idLen + ext.size() + partSuffix.size()) return false;
    if (n.compare(0, head, partPrefix) != 0 || n.compare(head + idLen, ext.size(), ext) != 0 ||
        n.compare(n.size() - partSuffix.size(), partSuffix.size(), partSuffix) != 0)
        return false;
    for (std::size_t i = head; i < head + idLen; ++i)
        if (!isDigit(n[i]) && !(n[i] >= 'a' && n[i] <= 'f')) return false;
    return true;
}

partFile::partFile(const std::string& folder, const std::string& ext) {
    std::string name = partPrefix + newID() + ext + partSuffix;
    path = joinPath(folder, name);
    std::lock_guard g(partLock);
    partsInUse.insert(name);
    // What an earlier run left behind when it was killed, of this kind only; a save of
    // the same kind running beside this one keeps its own.
    for (const auto& n : listNames(folder)) {
        if (!isPartName(n, ext) || partsInUse.count(n)) continue;
        removePath(joinPath(folder, n));
    }
}

partFile::~partFile() {
    removePath(path);
    std::lock_guard g(partLock);
    partsInUse.erase(utf8(fsPath(path).filename()));
}

std::optional<std::string> placeFile(const std::string& from, const std::string& folder, const std::string& base,
                                     const std::string& ext, std::string* error) {
    for (int tries = 0; tries < 100; ++tries) {
        auto path = freePath(folder, base, ext);
        if (!path) return std::nullopt;
        fileResult r = moveNoReplace(from, *path);
        if (r.ok) return path;
        if (!r.exists) {
            if (error) *error = r.text;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::string> saveUserFile(const std::string& name, const std::string& ext, std::string_view content,
                                        std::string* error) {
    std::string folder = outputDir();
    std::string base = safeName(name, appInfo.Title);
    partFile part(folder, ext);
    fileResult w = writeFlushed(part.path, content, true);
    if (!w.ok) {
        if (error) *error = w.text;
        return std::nullopt;
    }
    return placeFile(part.path, folder, base, ext, error);
}


result pathReply(const std::string& path) { return value(json{{"path", path}}); }

result backupFile(const request& rq) {
    auto m = decodeRaw(rq);
    std::string name;
    if (!m || !rawText(*m, "name", name)) return fail(msg::badBody);
    auto d = m->find("data");
    std::string_view content = d == m->end() ? std::string_view() : d->second;
    std::string error;
    auto path = saveUserFile(name, appInfo.Ext, content, &error);
    if (!path) return failIn(msg::saveFailed, error, folderKind::output);
    selectInFolder(*path);
    return pathReply(*path);
}

result csv(const request& rq) {
    auto m = decodeRaw(rq);
    std::string name, text;
    if (!m || !rawText(*m, "name", name) || !rawText(*m, "text", text)) return fail(msg::badBody);
    std::string error;
    auto path = saveUserFile(name, ".csv", "\xEF\xBB\xBF" + text, &error);
    if (!path) return failIn(msg::saveFailed, error, folderKind::output);
    openFile(*path);
    return pathReply(*path);
}

// Saves a text for another program: a quiz for Moodle (.gift, .xml) or a grading session (.json).
// The extension is one of these, never the page's choice of any name a program could run.
result exportFile(const request& rq) {
    auto m = decodeRaw(rq);
    std::string name, ext, text;
    if (!m || !rawText(*m, "name", name) || !rawText(*m, "ext", ext) || !rawText(*m, "text", text))
        return fail(msg::badBody);
    if (ext != ".gift" && ext != ".xml" && ext != ".json") return fail(msg::badBody);
    std::string error;
    auto path = saveUserFile(name, ext, text, &error);
    if (!path) return failIn(msg::saveFailed, error, folderKind::output);
    selectInFolder(*path);
    return pathReply(*path);
}

// Opens the output folder, or the data folder when the body asks for it (a write refused there).
// A body's "select", the paths of files just saved in the output folder, asks for them to be
// shown selected there. Only plain names of files in that folder are passed on.
result folder(const request& rq) {
    auto body = rq.body.empty() ? std::nullopt : decodeObject(rq);
    std::string which;
    if (body && textMember(*body, "folder", which) && which == "data") {
        openFile(configDir());
        return nothing();
    }
    std::string dir = outputDir();
    std::vector<std::string> names;
    if (body && body->contains("select") && (*body)["select"].is_array())
        for (const auto& p : (*body)["select"]) {
            if (!p.is_string()) continue;
            std::string path = p.get<std::string>();
            if (path.size() <= dir.size() + 1 || path.compare(0, dir.size(), dir) != 0) continue;
            std::string name = path.substr(dir.size() + 1);
            if (path[dir.size()] != '/' && path[dir.size()] != '\\') continue;
            if (name.find_first_of("/\\") != std::string::npos || name == "." || name == "..") continue;
            if (examine(path) == presence::present) names.push_back(name);
        }
    if (names.empty()) openFile(dir);
    else showInFolder(dir, names);
    return nothing();
}

// Grading sessions kept as the teacher works: each session is a file of its own in the output
// folder, or in the data folder's grading folder when the output folder refuses it, replaced
// whole after every change and found again by its exam; and the class's results as a spreadsheet.
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "docx.h"
#include "endpoints.h"
#include "files.h"
#include "identity.h"
#include "messages.h"
#include "output.h"
#include "platform.h"
#include "requests.h"
#include "storage.h"

using nlohmann::json;

namespace {

const std::string kind = "tarsilo-grading";
const std::string ext = ".json";
// Where a session lives: the page names it by one of these and a file name, never by a path.
const std::string inOutput = "out", inData = "data";

// Guards the choice of a session's file against a second save of the same session beside it.
std::mutex gradingLock;

std::string gradingDir() { return joinPath(configDir(), "grading"); }

std::string folderOf(const std::string& where) { return where == inData ? gradingDir() : outputDir(); }

// Gives whether a name from the page is a plain session file name of one of the folders: the
// name safeName keeps as it is, so it holds no folder, no device and no hidden file.
bool plainName(const std::string& name) {
    return name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0 &&
           safeName(name, "") == name;
}

// Gives whether a JSON text is a session of the program, of exam and (when given) of session id.
bool isSession(const json& j, const std::string& exam, const std::string& session) {
    if (!j.is_object()) return false;
    auto k = j.find("kind"), e = j.find("exam"), s = j.find("session");
    if (k == j.end() || *k != kind || e == j.end() || !e->is_string() || *e != exam) return false;
    return session.empty() || (s != j.end() && s->is_string() && *s == session);
}

bool fileIsSession(const std::string& path, const std::string& exam, const std::string& session) {
    auto text = readFile(path);
    return text && isSession(json::parse(*text, nullptr, false), exam, session);
}

// Writes a new session file in folder under the first free name of base's series; gives its name.
std::optional<std::string> placeNew(const std::string& folder, const std::string& base, std::string_view text) {
    if (!makeDirs(folder)) return std::nullopt;
    partFile part(folder, ext);
    if (!writeFlushed(part.path, text, true).ok) return std::nullopt;
    auto path = placeFile(part.path, folder, base, ext, nullptr);
    if (!path) return std::nullopt;
    return utf8(fsPath(*path).filename());
}

result placed(const std::string& where, const std::string& name) {
    return value(json{{"where", where}, {"file", name}, {"path", joinPath(folderOf(where), name)}});
}

}  // namespace

result gradingSave(const request& rq) {
    auto m = decodeRaw(rq);
    std::string exam, session, title, file, where;
    if (!m || !rawText(*m, "exam", exam) || !rawText(*m, "session", session) || !rawText(*m, "title", title) ||
        !rawText(*m, "file", file) || !rawText(*m, "where", where))
        return fail(msg::badBody);
    auto d = m->find("data");
    if (exam.empty() || session.empty() || d == m->end() || (where != inOutput && where != inData && !where.empty()) ||
        (!file.empty() && !plainName(file)))
        return fail(msg::badBody);
    std::string_view text = d->second;
    if (!isSession(json::parse(text, nullptr, false), exam, session)) return fail(msg::badBody);

    std::lock_guard g(gradingLock);
    bool tryOutput = where != inData;
    // The file chosen before is replaced only while it still holds this session: a file the
    // teacher put there under that name meanwhile is left alone and the session takes a new name.
    if (!file.empty()) {
        std::string path = joinPath(folderOf(where), file);
        if (examine(path) == presence::present && fileIsSession(path, exam, session)) {
            if (!writeFileSafe(path, text)) return placed(where == inData ? inData : inOutput, file);
            tryOutput = false;
        }
    }
    // The title is cut, not the ending that says the file is a grading session.
    std::size_t ending = 0;
    for (unsigned char c : msg::gradingName) ending += (c & 0xC0) != 0x80;
    std::string base = safeName(title, appInfo.Title, 60 - ending);
    if (base.back() == ' ') base.pop_back();
    base += msg::gradingName;
    if (tryOutput)
        if (auto name = placeNew(outputDir(), base, text)) return placed(inOutput, *name);
    // The output folder refused it (a protected folder, a full disk): the data folder keeps it.
    if (auto name = placeNew(gradingDir(), base, text)) return placed(inData, *name);
    return fail(msg::saveFailed);
}

result gradings(const request& rq) {
    auto m = decodeRaw(rq);
    std::string exam;
    if (!m || !rawText(*m, "exam", exam) || exam.empty()) return fail(msg::badBody);
    json list = json::array();
    const std::string head = "{\"kind\":\"" + kind + "\"";
    for (const std::string& where : {inOutput, inData}) {
        std::string folder = folderOf(where);
        for (const auto& name : listNames(folder)) {
            if (!plainName(name)) continue;
            std::string path = joinPath(folder, name);
            // Only the program's sessions are read whole; any other JSON file is passed over by its head.
            auto text = isFolder(path) ? std::nullopt : readFile(path);
            if (!text || !text->starts_with(head)) continue;
            json j = json::parse(*text, nullptr, false);
            if (!isSession(j, exam, "")) continue;
            auto sheets = j.find("sheets");
            auto saved = j.find("saved");
            list.push_back({{"where", where}, {"file", name}, {"path", path},
                            {"saved", saved != j.end() && saved->is_number() ? saved->get<double>() : 0.0},
                            {"sheets", sheets != j.end() && sheets->is_array() ? sheets->size() : 0}});
        }
    }
    return value(json{{"sessions", list}});
}

result gradingRead(const request& rq) {
    auto m = decodeRaw(rq);
    std::string file, where;
    if (!m || !rawText(*m, "file", file) || !rawText(*m, "where", where) || !plainName(file) ||
        (where != inOutput && where != inData))
        return fail(msg::badBody);
    auto text = readFile(joinPath(folderOf(where), file));
    if (!text) return fail(msg::notFound);
    return rawValue(json{{"text", *text}}.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Saves the class's results as a spreadsheet under a free name and opens it. The page sends the
// package as base64; anything that is not a ZIP package is refused, so the name's .xlsx never
// hands another program something else.
result gradingXlsx(const request& rq) {
    auto m = decodeRaw(rq);
    std::string name, data, bytes;
    if (!m || !rawText(*m, "name", name) || !rawText(*m, "data", data) || !base64Decode(data, bytes) ||
        bytes.compare(0, 4, std::string("PK\x03\x04", 4)) != 0)
        return fail(msg::badBody);
    auto path = saveUserFile(name, ".xlsx", bytes);
    if (!path) return fail(msg::saveFailed);
    openFile(*path);
    return pathReply(*path);
}

// Backup files given on the command line: held under an id until the window opened for one asks
// for it, in this copy or, handed over, in the one already running.
#include "argfiles.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "endpoints.h"
#include "files.h"
#include "messages.h"
#include "platform.h"
#include "requests.h"
#include "token.h"

using nlohmann::json;

// Backup files named on a command line, by the id their window asks for them with.
static std::mutex argFileLock;
static std::map<std::string, std::string> argFiles;

// The page refuses to save a document past this size, so a larger file cannot be one of its
// backups; it is turned away by its size alone, before a byte of it is read into memory.
static constexpr std::uintmax_t backupLimit = bodyLimit - 256 * 1024;

std::string holdFile(const std::string& path) {
    std::lock_guard g(argFileLock);
    std::string id = newID();
    argFiles[id] = path;
    return id;
}

void openMain(const std::string& fileID) {
    std::string url = "http://" + serverAddress + "/";
    if (!fileID.empty()) url += "?file=" + fileID;
    openApp(url, 1400, 900, true);
}

// A second start with a backup file: the running copy opens the window that asks about it.
result openArg(const request& rq) {
    auto body = decodeObject(rq);
    std::string path;
    if (!body || !textMember(*body, "path", path) || path.empty()) return fail(msg::badBody);
    std::string id = holdFile(path);
    std::thread([id] { openMain(id); }).detach();
    return nothing();
}

// Gives a window the backup file it was opened for: its name and its document as it stands.
result argFile(const request& rq) {
    auto body = decodeObject(rq);
    std::string id;
    if (!body || !textMember(*body, "id", id)) return fail(msg::badBody);
    std::string path;
    {
        std::lock_guard g(argFileLock);
        auto it = argFiles.find(id);
        if (it == argFiles.end()) return fail(msg::notFound);
        path = it->second;
    }
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(fsPath(path), ec);
    if (ec || size > backupLimit) return fail(msg::notFound);
    auto text = readJSONFile(path);
    if (!text) return fail(msg::notFound);
    std::string name = utf8(fsPath(path).filename());
    return rawValue("{\"name\":" + json(name).dump(-1, ' ', false, json::error_handler_t::replace) + ",\"data\":" + *text + "}");
}

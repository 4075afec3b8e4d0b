// The Word endpoint: a /api/docx body read into the document it asks for, made into a Word package
// by the Word writer, and saved for the teacher.
#include "docx_endpoint.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "docx.h"
#include "endpoints.h"
#include "identity.h"
#include "jsonscan.h"
#include "messages.h"
#include "output.h"
#include "platform.h"

using nlohmann::json;

// Reads a JSON array of strings (null entries read as empty); false for anything else. A string
// without escapes is taken as its bytes stand.
static bool stringList(std::string_view raw, std::vector<std::string>& out) {
    std::size_t i = 0;
    skipSpace(raw, i);
    if (i >= raw.size() || raw[i] != '[') return false;
    ++i;
    skipSpace(raw, i);
    if (i < raw.size() && raw[i] == ']') return true;
    for (;;) {
        skipSpace(raw, i);
        std::size_t start = i;
        if (raw.substr(i, 4) == "null") {
            out.emplace_back();
            i += 4;
        } else {
            if (i >= raw.size() || raw[i] != '"' || !scanString(raw, i)) return false;
            std::string_view inside = raw.substr(start + 1, i - start - 2);
            if (inside.find('\\') == std::string_view::npos) {
                out.emplace_back(inside);
            } else {
                json j = json::parse(raw.substr(start, i - start), nullptr, false);
                if (!j.is_string()) return false;
                out.push_back(j.get<std::string>());
            }
        }
        skipSpace(raw, i);
        if (i >= raw.size()) return false;
        if (raw[i] == ']') return true;
        if (raw[i++] != ',') return false;
    }
}

// decodeCleanDocx with the request's picture table read apart: the JSON parser takes a string a
// byte at a time, which for a picture of a few hundred kilobytes costs more than the whole of the
// document's text. The rest is decoded as it stands.
bool decodeDocxBody(std::string_view text, DocxRequest& dr) {
    // A request without pictures is read by the parser alone, without the scans below.
    if (text.find("\"pics\"") == std::string_view::npos) return decodeCleanDocx(text, dr);
    auto top = rawMembers(text);
    if (!top || !top->count("doc")) return decodeCleanDocx(text, dr);
    auto members = rawMembers(top->at("doc"));
    if (!members || !members->count("pics") || members->at("pics") == "null") return decodeCleanDocx(text, dr);
    std::vector<std::string> table;
    if (!stringList(members->at("pics"), table)) return false;
    auto key = [](const std::string& k) { return json(k).dump(-1, ' ', false, json::error_handler_t::replace); };
    std::string rest = "{\"doc\":{";
    bool first = true;
    for (const auto& [k, v] : *members) {
        if (k == "pics") continue;
        if (!first) rest += ',';
        first = false;
        rest += key(k);
        rest += ':';
        rest += v;
    }
    rest += '}';
    if (auto n = top->find("name"); n != top->end()) {
        rest += ",\"name\":";
        rest += n->second;
    }
    rest += '}';
    if (!decodeCleanDocx(rest, dr)) return false;
    dr.doc.pics = std::move(table);
    return true;
}

std::optional<std::string> docxPackage(std::string_view body, std::string& name, std::string& package) {
    // Read leniently: text that a strict parser refuses (invalid UTF-8, unpaired surrogate
    // escapes) still gives a document, its odd characters shown as U+FFFD. Cleaned once, here.
    std::string text = saneJSON(body);
    auto v = firstJSONValue(text);
    DocxRequest dr;
    if (!v || !decodeDocxBody(*v, dr)) return msg::badBody;
    if (!makeDocx(dr.doc, appInfo.Title, package)) return msg::docxFailed;
    name = std::move(dr.name);
    return std::nullopt;
}

result docx(const request& rq) {
    if (rq.tooLarge) return fail(msg::badBody);
    std::string name, package;
    if (auto err = docxPackage(rq.body, name, package)) return fail(*err);
    std::string error;
    auto path = saveUserFile(name, ".docx", package, &error);
    if (!path) return failIn(msg::docxFailed, error, folderKind::output);
    // One of several files is not opened: the page shows them all in their folder at the end.
    auto top = rawMembers(rq.body);
    if (!top || !top->count("open") || top->at("open") != "false") openFile(*path);
    return pathReply(*path);
}

// What an endpoint gives and the replies made of it: the outcome record, the plain replies, and
// JSON escaped for the page.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "records.h"

// The folders a write may be refused in: the page offers to open the one named with the error.
enum class folderKind { none, output, data };

// What an endpoint gives: an error with the user's message, an encoded JSON value, or nothing.
struct result {
    std::optional<std::string> error;
    std::optional<std::string> json;  // JSON text, not yet escaped for the page
    std::optional<filePart> part = std::nullopt;  // the rest of the JSON text after json, when it comes from a file
    // The error is a refusal of a save made on a stored document that has changed since (409).
    bool stale = false;
    // Headers the reply carries beside its body (the stored document's revision).
    std::vector<std::pair<std::string, std::string>> headers = {};
    folderKind folder = folderKind::none;  // with an error: the folder a write into it failed
};
result nothing();
result fail(const std::string& message);
// Gives the error of a write into a folder that failed for reason: the message with the reason
// beside it, and the folder named when the reason is known.
result failIn(const std::string& message, const std::string& reason, folderKind where);
result value(const nlohmann::json& v);
result rawValue(std::string jsonText);

// Gives a plain text reply, ended with a line feed.
reply plainText(int status, const std::string& text);
// Gives a page that is never kept in a cache or shown in a frame, under the pages' content
// security policy.
reply page(const std::string& text);
reply noContent();

// Gives whether a text holds a byte that pageJSON escapes.
bool hasMarkup(std::string_view text);
// Escapes <, > and & inside a JSON text for a page, and ends it with a line feed.
std::string pageJSON(std::string_view jsonText);
// pageJSON of a text that is handed over: without anything to escape it is finished where it
// stands, which spares a copy of a reply as large as the stored document.
std::string pageJSONOf(std::string&& jsonText);

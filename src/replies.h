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

// What an endpoint gives: an error with the user's message, an encoded JSON value, or nothing.
struct result {
    std::optional<std::string> error;
    std::optional<std::string> json;  // JSON text, not yet escaped for the page
    std::optional<filePart> part = std::nullopt;  // the rest of the JSON text after json, when it comes from a file
    // The error is a refusal of a save made on a stored document that has changed since (409).
    bool stale = false;
    // Headers the reply carries beside its body (the stored document's revision).
    std::vector<std::pair<std::string, std::string>> headers = {};
};
result nothing();
result fail(const std::string& message);
result value(const nlohmann::json& v);
result rawValue(std::string jsonText);

// Gives a plain text reply, ended with a line feed.
reply plainText(int status, const std::string& text);
// Gives a page that is never kept in a cache or shown in a frame.
reply page(const std::string& text);
reply noContent();

// Gives whether a text holds a byte that pageJSON escapes.
bool hasMarkup(std::string_view text);
// Escapes <, > and & inside a JSON text for a page, and ends it with a line feed.
std::string pageJSON(std::string_view jsonText);
// pageJSON of a text that is handed over: without anything to escape it is finished where it
// stands, which spares a copy of a reply as large as the stored document.
std::string pageJSONOf(std::string&& jsonText);

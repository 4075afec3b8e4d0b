// What endpoints read from a request: a parameter of its query, and the small JSON object its
// body holds, member by member.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records.h"

// Gives the first value of a query parameter, percent-decoded.
std::string queryValue(std::string_view query, std::string_view name);
// Reads the body's first JSON value as an object of small members; a missing body, anything that
// is not an object, or a member that is not JSON fails.
std::optional<nlohmann::json> decodeObject(const request& rq);
// Takes a text member: missing or null leaves it empty, another type fails.
bool textMember(const nlohmann::json& obj, const char* key, std::string& out);
// Reads a body object whose members are kept as raw JSON text.
std::optional<std::map<std::string, std::string_view>> decodeRaw(const request& rq);
// Takes a text member from raw members: missing or null is empty, another type fails.
bool rawText(const std::map<std::string, std::string_view>& m, const char* key, std::string& out);

// File helpers over UTF-8 paths: reading whole files and JSON files, examining and listing
// folders, and writeFileSafe, which replaces a file so that it is old or new, never torn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

// A UTF-8 text as a path, and a path as UTF-8.
std::filesystem::path fsPath(const std::string& s);
std::string utf8(const std::filesystem::path& p);
std::string joinPath(const std::string& folder, const std::string& name);
std::string parentFolder(const std::string& path);
// A folder opens as a file stream on Linux, and the size it gives at its end is no size at all:
// reserving it would end the process.
bool isFolder(const std::string& path);

// Adds the whole file to out, with room for spare more bytes after it; false, with out as it was,
// when it cannot be read.
bool appendFile(const std::string& path, std::string& out, std::size_t spare);
// Adds size bytes of an open file to out, with room for spare more after them; false, with out as
// it was, when they cannot all be read.
bool appendFile(fileReader& file, std::uint64_t size, std::string& out, std::size_t spare);
std::optional<std::string> readFile(const std::string& path);
// Gives whether the whole text is one JSON value with nothing but white space around it.
bool wholeJSON(std::string_view text);
// Drops the white space around a JSON text from its byte at `from` on: a stored value is
// answered as the value alone, so that a file ending in a line break does not give "}\n\n".
void trimSpace(std::string& text, std::size_t from);
// Gives the file's text when it is one JSON value, without the white space around it.
std::optional<std::string> readJSONFile(const std::string& path);

enum class presence { missing, present, unknown };
presence examine(const std::string& path);
// Gives the folder's entry names in ascending byte order; none when it cannot be listed.
std::vector<std::string> listNames(const std::string& folder);

// Gives the error text of the first failed step, or none; the target is old or new, never torn.
// written, when given, gets the stamp of the file as written (a rename keeps it); beforeRename,
// when given, must say yes once the file is flushed, or nothing is replaced.
std::optional<std::string> writeFileSafe(const std::string& path, std::string_view bytes, fileStamp* written = nullptr,
                                         const std::function<bool()>& beforeRename = {});
// writeFileSafe with the bytes handed over piece by piece: fill writes them into the open temporary
// file and says whether it got them all. A fill that stops without a failed write (a body cut off
// or refused) leaves nothing behind and gives the refusal's text.
std::optional<std::string> writeSafeWith(const std::string& path, const std::function<bool(fileWriter&)>& fill,
                                         fileStamp* written, const std::function<bool()>& beforeRename);

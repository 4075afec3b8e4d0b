// Output: the folder under Documents, the names of the teacher's files and their saving under a
// free name, never over another file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "replies.h"

std::string outputDir();
// Gives name as a file name Windows and Linux both take, of at most `most` characters, or fallback
// when nothing of it is left.
std::string safeName(std::string_view name, const std::string& fallback, std::size_t most = 60);
// Gives the first free name of the series base+ext, "base (2)ext", ...; none when the folder
// cannot be examined.
std::optional<std::string> freePath(const std::string& folder, const std::string& base, const std::string& ext);
// Writes a new user file under a free name, never over another file; gives its path. error, when
// given, gets the reason of a write that failed.
std::optional<std::string> saveUserFile(const std::string& name, const std::string& ext, std::string_view content,
                                        std::string* error = nullptr);

// One temporary file of the program in the output folder; removed on every way out unless it
// was moved to its final name.
struct partFile {
    std::string path;
    partFile(const std::string& folder, const std::string& ext);
    ~partFile();
};
// Moves a finished temporary file to the first free name of base's series, never over another
// file: a name taken meanwhile moves on to the next one. Gives the final path.
std::optional<std::string> placeFile(const std::string& from, const std::string& folder, const std::string& base,
                                     const std::string& ext, std::string* error);
// The reply to a file saved for the teacher: where it went.
result pathReply(const std::string& path);

// Page assembly: the templates filled with the shared texts, the token and a document, and the
// print jobs whose pages the print window asks for.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Gives the template with its keys filled; data is the document a print page shows, parts the
// sheets it prints.
std::string fillPage(const std::string& tmpl, const std::optional<std::string>& data,
                     const std::optional<std::vector<std::string>>& parts);
std::string scriptEscape(std::string_view jsonText);
std::string dataURI(const std::string& mediaType, std::string_view bytes);
std::string base64(std::string_view bytes);

// Print jobs, kept in memory for two hours.
struct job {
    std::optional<std::string> Data;
    std::optional<std::vector<std::string>> Parts;
    std::chrono::steady_clock::time_point Made;
};
using clockFn = std::function<std::chrono::steady_clock::time_point()>;
void setJobClock(clockFn now);  // tests move the job store's clock
std::string addJob(std::optional<std::string> data, std::optional<std::vector<std::string>> parts);
std::optional<job> getJob(const std::string& id);

// The site channel: the version file and the announcements read from the maker's site, cached
// for half an hour, and the records the page receives of them.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform.h"

// An announcement as the page receives it.
struct newsAd {
    std::string id, title, text, link, label, until;
};

// The reply of /api/news.
struct news {
    std::string latest, url, notes;
    bool newer = false;
    std::vector<newsAd> ads;
    bool error = false;
};

// The address under which the program's site files lie, without a trailing "/".
std::string appsURL();

// Gives whether the version text remote is newer than local, by their first three numbers.
bool newerThan(std::string_view remote, std::string_view local);

// Gives the text of an announcement's "id": a string's text, a number in its shortest form,
// true or false, and "" for null or a missing id; trimmed.
std::string idText(const nlohmann::json* id);

// Gives the newsAd of one site record, or none when a member has the wrong type.
std::optional<newsAd> ad(const nlohmann::json& centralAd);

// Gives the announcements of an announcements file's JSON text that are shown on day (YYYY-MM-DD).
std::vector<newsAd> adsOf(std::string_view fileText, const std::string& day);

// Gives the news, from the half-hour cache or from the site.
news fetchNews();

// Gives the news record as its JSON text, members in their fixed order.
std::string newsJSON(const news& n);

// Gives whether a redirect from one address to another may be followed: a secure address never
// leads to an insecure one.
bool redirectAllowed(std::string_view from, std::string_view to);

// Tests replace the site and the cache's clock.
using siteGetter = std::function<siteReply(const std::string& url, int timeoutMs)>;
void setSiteGetter(siteGetter get);
void setNewsClock(std::function<std::chrono::steady_clock::time_point()> now);
void clearNewsCache();

// The endpoints of the site channel: the maker's news for the page, without the notices the
// teacher has closed, and the closing of one.
#include <map>
#include <mutex>

#include "endpoints.h"
#include "messages.h"
#include "news.h"
#include "requests.h"
#include "storage.h"

result newsReply(const request&) {
    news n = fetchNews();
    std::map<std::string, bool> closed;
    {
        std::lock_guard g(prefsLock);
        closed = loadPrefs().Seen;
    }
    std::erase_if(n.ads, [&](const newsAd& a) {
        auto it = closed.find(a.id);
        return it != closed.end() && it->second;
    });
    return rawValue(newsJSON(n));
}

result adSeen(const request& rq) {
    auto body = decodeObject(rq);
    std::string id;
    if (!body || !textMember(*body, "id", id)) return fail(msg::badBody);
    std::lock_guard g(prefsLock);
    Prefs p = loadPrefs();
    if (!id.empty() && id.size() <= 79) p.Seen[id] = true;
    if (auto err = savePrefs(p.Accepted, p.Seen)) return fail(*err);
    return nothing();
}

// The endpoints of the program itself and the browser: the ping, quitting, and opening the site
// or a link in the browser.
#include <chrono>
#include <functional>
#include <thread>

#include "endpoints.h"
#include "identity.h"
#include "messages.h"
#include "platform.h"
#include "requests.h"

using namespace std::chrono_literals;

result ping(const request&) { return nothing(); }

static std::function<void()> quitProcess;

void setQuit(std::function<void()> quitFn) { quitProcess = std::move(quitFn); }

result quit(const request&) {
    std::thread([] {
        std::this_thread::sleep_for(300ms);
        quitProcess();
    }).detach();
    return nothing();
}

result link(const request& rq) {
    auto body = decodeObject(rq);
    std::string url;
    if (!body || !textMember(*body, "url", url)) return fail(msg::badBody);
    if (url.size() < 8 || url.compare(0, 8, "https://") != 0) return fail(msg::badLink);
    openBrowser(url);
    return nothing();
}

reply goSite(const request& rq) {
    // Only the program's own pages may open the browser: any page elsewhere could otherwise open
    // windows as often as it likes with a few images.
    std::string from = rq.header("sec-fetch-site");
    if (!from.empty() && from != "same-origin" && from != "none") return plainText(403, "forbidden");
    openBrowser(siteURL);
    return noContent();
}

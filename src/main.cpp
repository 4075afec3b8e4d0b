// The entry point: fills the application record with the pages, bundles and images compiled in
// from web/ and runs the start-up.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bundles.h"
#include "identity.h"
#include "platform.h"
#include "startup.h"
#include "token.h"
#include "weblibs.h"

extern const unsigned char web_page_html[], web_kit_html[], web_base_html[], web_base_css[], web_sig_html[],
    web_logo_png[], web_emblem_png[];
extern const std::size_t web_page_html_size, web_kit_html_size, web_base_html_size, web_base_css_size,
    web_sig_html_size, web_logo_png_size, web_emblem_png_size;

static std::string text(const unsigned char* bytes, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

// Gives the bundle of that name, or "" when web/bundles.txt has none.
static std::string_view bundle(std::string_view name) {
    for (const webBundle* b = webBundles; b->name; ++b)
        if (name == b->name) return std::string_view(b->text, b->size);
    return "";
}

// Gives the page with each /*bundle:NAME*/ replaced by that bundle.
static std::string placeBundles(std::string page) {
    for (const webBundle* b = webBundles; b->name; ++b) {
        std::string key = std::string("/*bundle:") + b->name + "*/";
        auto at = page.find(key);
        if (at != std::string::npos) page.replace(at, key.size(), b->text, b->size);
    }
    return page;
}

// The page libraries from node_modules, then the bundles served alone under /lib/.
static std::vector<webLib> libraries() {
    std::vector<webLib> all;
    for (const webLib* l = webLibs; l->name; ++l) all.push_back(*l);
    for (const webBundle* b = webBundles; b->name; ++b) {
        std::string_view name = b->name;
        if (name.substr(0, 4) == "lib/") all.push_back({b->name + 4, b->text, b->text + b->size});
    }
    all.push_back({nullptr, nullptr, nullptr});
    return all;
}

int main(int argc, char** argv) {
    token = newToken();
    appInfo.Page = [] { return placeBundles(text(web_page_html, web_page_html_size)); };
    appInfo.Kit = [] { return placeBundles(text(web_kit_html, web_kit_html_size)); };
    // A worker that reads answer sheets takes the core as the pages have it, at /lib/core.js.
    appInfo.CoreJS = bundle("core");
    appInfo.Emblem = text(web_emblem_png, web_emblem_png_size);
    appInfo.Logo = text(web_logo_png, web_logo_png_size);
    appInfo.BaseHTML = text(web_base_html, web_base_html_size);
    appInfo.BaseCSS = text(web_base_css, web_base_css_size);
    appInfo.Sig = text(web_sig_html, web_sig_html_size);
    static const std::vector<webLib> libs = libraries();
    appInfo.Libs = libs.data();
    run(commandArguments(argc, argv));
    return 0;
}

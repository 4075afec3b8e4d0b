// The entry point: fills the application record with the texts and images compiled in from web/
// and runs the start-up.
#include <cstddef>
#include <string>

#include "identity.h"
#include "platform.h"
#include "startup.h"
#include "token.h"
#include "weblibs.h"

extern const unsigned char web_page_html[], web_kit_html[], web_base_html[], web_base_css[],
    web_base_js[], web_sig_html[], web_core_js[], web_live_js[], web_logo_png[], web_emblem_png[],
    web_undo_js[], web_pages_js[], web_view_js[], web_bank_js[], web_import_js[], web_outline_js[], web_rich_js[],
    web_formula_js[], web_picture_js[];
extern const std::size_t web_page_html_size, web_kit_html_size, web_base_html_size, web_base_css_size,
    web_base_js_size, web_sig_html_size, web_core_js_size, web_live_js_size, web_logo_png_size,
    web_emblem_png_size, web_undo_js_size, web_pages_js_size, web_view_js_size, web_bank_js_size,
    web_import_js_size, web_outline_js_size, web_rich_js_size, web_formula_js_size, web_picture_js_size;

static std::string text(const unsigned char* bytes, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

// Gives the page with its first key replaced by value, or the page as it was without the key.
static std::string place(std::string page, const std::string& key, const std::string& value) {
    auto at = page.find(key);
    if (at != std::string::npos) page.replace(at, key.size(), value);
    return page;
}

int main(int argc, char** argv) {
    token = newToken();
    // The editor page carries the question bank and import scripts in its own script; the Word
    // reader they use is a page library, fetched only when a Word file is opened.
    appInfo.Page = place(text(web_page_html, web_page_html_size), "/*__BANK__*/",
                         text(web_bank_js, web_bank_js_size) + "\n" + text(web_import_js, web_import_js_size));
    appInfo.Kit = text(web_kit_html, web_kit_html_size);
    // The print page cuts the sheets into numbered pages; the script that does so rides with Core.
    // Rich texts are read by Core, and formulas are typeset wherever sheets are shown.
    appInfo.CoreJS = text(web_rich_js, web_rich_js_size) + "\n" + text(web_core_js, web_core_js_size) + "\n" +
                     text(web_pages_js, web_pages_js_size) + "\n" + text(web_formula_js, web_formula_js_size);
    appInfo.LiveJS = text(web_live_js, web_live_js_size);
    appInfo.Emblem = text(web_emblem_png, web_emblem_png_size);
    appInfo.Logo = text(web_logo_png, web_logo_png_size);
    appInfo.BaseHTML = text(web_base_html, web_base_html_size);
    appInfo.BaseCSS = text(web_base_css, web_base_css_size);
    // The main window's own feature scripts ride behind the shell script, into its page alone.
    appInfo.BaseJS = text(web_base_js, web_base_js_size) + "\n" + text(web_undo_js, web_undo_js_size) +
                    "\n" + text(web_view_js, web_view_js_size) + "\n" + text(web_outline_js, web_outline_js_size) +
                    "\n" + text(web_picture_js, web_picture_js_size);
    appInfo.Sig = text(web_sig_html, web_sig_html_size);
    appInfo.Libs = webLibs;
    run(commandArguments(argc, argv));
    return 0;
}

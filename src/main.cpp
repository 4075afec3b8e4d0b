// The entry point: fills the application record with the texts and images compiled in from web/
// and runs the start-up.
#include <cstddef>
#include <string>

#include "app.h"

extern const unsigned char web_page_html[], web_kit_html[], web_base_html[], web_base_css[],
    web_base_js[], web_sig_html[], web_core_js[], web_logo_png[], web_emblem_png[];
extern const std::size_t web_page_html_size, web_kit_html_size, web_base_html_size, web_base_css_size,
    web_base_js_size, web_sig_html_size, web_core_js_size, web_logo_png_size, web_emblem_png_size;
extern const unsigned char web_bank_js[], web_import_js[], web_mammoth_js[];
extern const std::size_t web_bank_js_size, web_import_js_size, web_mammoth_js_size;

static std::string text(const unsigned char* bytes, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

// Gives the page with its first key replaced by value, or the page as it was without the key.
static std::string place(std::string page, const std::string& key, const std::string& value) {
    auto at = page.find(key);
    if (at != std::string::npos) page.replace(at, key.size(), value);
    return page;
}

// The editor page carries the question bank and import scripts in its own script, and the Word
// reader packed as Base64 in an inert element: the page unpacks and runs it only when a Word file
// is opened, and no text of the reader can end the element early.
static std::string editorPage() {
    std::string page = text(web_page_html, web_page_html_size);
    page = place(page, "/*__BANK__*/",
                 text(web_bank_js, web_bank_js_size) + "\n" + text(web_import_js, web_import_js_size));
    return place(page, "__DOCXLIB__", base64(text(web_mammoth_js, web_mammoth_js_size)));
}

int main() {
    token = newToken();
    appInfo.Page = editorPage();
    appInfo.Kit = text(web_kit_html, web_kit_html_size);
    appInfo.CoreJS = text(web_core_js, web_core_js_size);
    appInfo.Emblem = text(web_emblem_png, web_emblem_png_size);
    appInfo.Logo = text(web_logo_png, web_logo_png_size);
    appInfo.BaseHTML = text(web_base_html, web_base_html_size);
    appInfo.BaseCSS = text(web_base_css, web_base_css_size);
    appInfo.BaseJS = text(web_base_js, web_base_js_size);
    appInfo.Sig = text(web_sig_html, web_sig_html_size);
    run();
    return 0;
}

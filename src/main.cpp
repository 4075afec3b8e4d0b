// The entry point: fills the application record with the texts and images compiled in from web/
// and runs the start-up.
#include <cstddef>
#include <string>

#include "app.h"
#include "platform.h"

extern const unsigned char web_page_html[], web_kit_html[], web_base_html[], web_base_css[],
    web_base_js[], web_sig_html[], web_core_js[], web_live_js[], web_logo_png[], web_emblem_png[];
extern const std::size_t web_page_html_size, web_kit_html_size, web_base_html_size, web_base_css_size,
    web_base_js_size, web_sig_html_size, web_core_js_size, web_live_js_size, web_logo_png_size, web_emblem_png_size;

static std::string text(const unsigned char* bytes, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

int main(int argc, char** argv) {
    token = newToken();
    appInfo.Page = text(web_page_html, web_page_html_size);
    appInfo.Kit = text(web_kit_html, web_kit_html_size);
    appInfo.CoreJS = text(web_core_js, web_core_js_size);
    appInfo.LiveJS = text(web_live_js, web_live_js_size);
    appInfo.Emblem = text(web_emblem_png, web_emblem_png_size);
    appInfo.Logo = text(web_logo_png, web_logo_png_size);
    appInfo.BaseHTML = text(web_base_html, web_base_html_size);
    appInfo.BaseCSS = text(web_base_css, web_base_css_size);
    appInfo.BaseJS = text(web_base_js, web_base_js_size);
    appInfo.Sig = text(web_sig_html, web_sig_html_size);
    run(commandArguments(argc, argv));
    return 0;
}

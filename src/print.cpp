// Printing and PDF: a print job opened in the print window, or printed to a PDF file by the
// browser without a window.
#include "print.h"

#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "endpoints.h"
#include "files.h"
#include "identity.h"
#include "liveness.h"
#include "messages.h"
#include "output.h"
#include "pages.h"
#include "platform.h"
#include "requests.h"
#include "token.h"

using nlohmann::json;

struct printRequest {
    std::string name;
    std::optional<std::string> data;
    std::optional<std::vector<std::string>> parts;
};

static std::optional<printRequest> decodePrint(const request& rq) {
    auto m = decodeRaw(rq);
    printRequest out;
    if (!m || !rawText(*m, "name", out.name)) return std::nullopt;
    if (auto d = m->find("data"); d != m->end()) out.data = std::string(d->second);
    if (auto p = m->find("parts"); p != m->end() && p->second != "null") {
        json j = json::parse(p->second, nullptr, false);
        if (!j.is_array()) return std::nullopt;
        std::vector<std::string> parts;
        for (auto& e : j) {
            if (e.is_null()) {
                parts.emplace_back();
            } else if (e.is_string()) {
                parts.push_back(e.get<std::string>());
            } else {
                return std::nullopt;
            }
        }
        out.parts = std::move(parts);
    }
    return out;
}

result print(const request& rq) {
    auto pr = decodePrint(rq);
    if (!pr) return fail(msg::badBody);
    std::string url = "http://" + serverAddress + "/kit?auto=1&job=" + addJob(pr->data, pr->parts);
    std::thread([url] { openApp(url, 1000, 800, true); }).detach();
    return nothing();
}

// The messages that send the teacher to the print dialog name its way to a PDF on this system.
static const std::string& noBrowser() { return windowsNames() ? msg::noEdge : msg::noBrowserHere; }
static const std::string& pdfFailed() { return windowsNames() ? msg::pdfFailed : msg::pdfFailedHere; }

std::optional<std::string> printPDF(const std::string& url, std::string& path, const std::string& base,
                                    std::string& reason) {
    std::string browser = edgePath();
    if (browser.empty()) return noBrowser();
    // Made empty and exclusively before the browser runs, so whatever it holds afterwards the
    // browser wrote in this run, and no file of the teacher's is ever written or handed back.
    std::string folder = parentFolder(path);
    partFile part(folder, ".pdf");
    if (fileResult made = writeFlushed(part.path, "", true); !made.ok) {
        reason = made.text;
        return pdfFailed();
    }
    std::vector<std::string> args = {"--headless=new",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--no-pdf-header-footer",
                                     "--user-data-dir=" + joinPath(localDir(), "print"),
                                     "--run-all-compositor-stages-before-draw",
                                     "--virtual-time-budget=8000",
                                     "--print-to-pdf=" + part.path};
    if (runningAsRoot()) args.push_back("--no-sandbox");
    args.push_back(url);
    runHidden(browser, args, 120000);
    fileStamp made = stampOf(part.path);
    if (!made.ok || made.size < 500) return pdfFailed();
    // Never over a file that took the chosen name while the browser ran: the next free one of
    // the original base instead (the stem of "x (2).pdf" would give "x (2) (2).pdf").
    std::string error;
    auto placed = placeFile(part.path, folder, base, ".pdf", &error);
    if (!placed) {
        reason = error;
        return pdfFailed();
    }
    path = *placed;
    return std::nullopt;
}

result pdf(const request& rq) {
    auto pr = decodePrint(rq);
    if (!pr) return fail(msg::badBody);
    setBusy(1);
    struct lower {
        ~lower() { setBusy(-1); }
    } onEveryWayOut;
    std::string id = addJob(pr->data, pr->parts);
    std::string base = safeName(pr->name, appInfo.Title);
    auto path = freePath(outputDir(), base, ".pdf");
    if (!path) return fail(pdfFailed());
    std::string reason;
    if (auto err = printPDF("http://" + serverAddress + "/kit?job=" + id, *path, base, reason))
        return failIn(*err, reason, folderKind::output);
    openFile(*path);
    return pathReply(*path);
}

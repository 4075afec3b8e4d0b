// The application record, the request and reply records of the local server, and the pieces of
// start-up, page assembly, storage and output that the entry point and the tests call.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform.h"

// The program's identity and the texts and images it carries. Filled once by the entry point
// before anything else runs; read-only afterwards.
struct appRecord {
    std::string ID = "Kelvorin";
    std::string Short = "pellidor";
    std::string Title = "Tarsilo";
    std::string Version = "1.0.0";
    int Port = 47954;
    std::string Folder = "Tarsilo";
    std::string Ext = ".pellid";
    std::string Page;    // main page template
    std::string Kit;     // print page template
    std::string CoreJS;  // the Core script
    std::string LiveJS;  // the windows' liveness script
    std::string Emblem;  // PNG bytes
    std::string Logo;    // PNG bytes
    // The shared texts that page assembly puts into the templates.
    std::string BaseHTML, BaseCSS, BaseJS, Sig;
    // The page libraries in read-only data, ending with a null name; none when unset.
    const struct webLib* Libs = nullptr;
};

extern appRecord appInfo;
extern const std::string siteURL;

// User-facing messages, exactly as the pages show them.
namespace msg {
inline const std::string badBody = "המידע שנשלח לא תקין";
inline const std::string badLink = "קישור לא תקין";
inline const std::string noStart = "התוכנה לא הצליחה להיפתח. נסו להפעיל מחדש את המחשב.";
inline const std::string kitGone = "החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.";
inline const std::string saveFailed = "השמירה לא הצליחה";
inline const std::string notFound = "לא נמצא";
inline const std::string noEdge =
    "לשמירה כ-PDF צריך את הדפדפן Edge שמגיע עם ווינדוס. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"Microsoft Print to PDF\".";
inline const std::string pdfFailed =
    "שמירת ה-PDF לא הצליחה. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"Microsoft Print to PDF\".";
inline const std::string docxFailed = "שמירת קובץ ה-Word לא הצליחה";
}  // namespace msg

// A body read straight into one buffer of its declared length, for the endpoints that begin their
// work on it while it is still arriving (the stored document is written and checked as it comes).
// The network thread fills it; the endpoint's helpers wait on it from threads of their own.
class bodyStream {
public:
    explicit bodyStream(std::size_t length);
    // A body that came whole, read where it stands.
    explicit bodyStream(std::string_view whole);
    virtual ~bodyStream() = default;
    bodyStream(const bodyStream&) = delete;
    bodyStream& operator=(const bodyStream&) = delete;

    // The transport's side: where the next bytes go and how many are still to come, then that n
    // of them landed there; cutOff when the connection ended before the body did.
    char* room() { return buf_.get() + got_; }
    std::size_t roomLeft() const { return length_ - got_; }
    void arrived(std::size_t n);
    void cutOff();

    // The readers' side. Waits until at least want bytes are in, the body is whole or it was cut
    // off, and gives how many are in; the bytes below that count stay as they are.
    std::size_t await(std::size_t want);
    bool cut();
    std::size_t length() const { return length_; }
    const char* data() const { return view_; }

private:
    std::unique_ptr<char[]> buf_;
    const char* view_ = buf_.get();
    std::size_t length_;
    std::size_t got_ = 0;  // written by the network thread only
    std::mutex lock_;
    std::condition_variable more_;
    std::size_t in_ = 0;  // what the readers may read, under lock_
    std::size_t wanted_ = static_cast<std::size_t>(-1);
    bool cut_ = false;
};

// One HTTP request as the endpoints see it. Header names are lower case.
struct request {
    std::string method;
    std::string path;
    std::string query;
    std::map<std::string, std::string> headers;
    std::set<std::string> repeated;  // header names that came more than once
    std::string body;
    std::shared_ptr<bodyStream> stream;  // the body instead, when it was taken in as it came
    bool tooLarge = false;  // the body went past the limit and was not read
    std::string header(const std::string& lowerName) const;
};

// The middle of a reply sent from an open file, between the text before it and tail: the stored
// document goes out as it stands on the disk, never read whole into memory. The file's bytes need
// no escaping for the page.
struct filePart {
    std::shared_ptr<fileReader> file;
    std::uint64_t size = 0;
    std::string tail;
};

// What an endpoint gives: an error with the user's message, an encoded JSON value, or nothing.
struct result {
    std::optional<std::string> error;
    std::optional<std::string> json;  // JSON text, not yet escaped for the page
    std::optional<filePart> part = std::nullopt;  // the rest of the JSON text after json, when it comes from a file
};
result nothing();
result fail(const std::string& message);
result value(const nlohmann::json& v);
result rawValue(std::string jsonText);

// A reply as written to the connection.
struct reply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool close = false;
    // Text that outlives every reply (the main page, the page libraries), sent after body as it
    // stands: a page of half a megabyte copied for each reply leaves its copies in the heap.
    std::string_view fixed = {};
    std::optional<filePart> part = std::nullopt;  // sent after body and fixed
};

inline constexpr std::size_t bodyLimit = 41943040;  // 40 MiB

// Start-up: takes the port (or hands over), opens the window and serves until the process ends.
// args: the command line's arguments; "/quit" asks a running copy to quit and opens nothing, a
// path opens that backup file (in the running copy when there is one).
void run(const std::vector<std::string>& args);

// Probe of an address for a running copy of this program.
struct probe {
    bool found = false;
    std::string version, token;
};
probe running(const std::string& address);
probe readMarkers(std::string_view page);
void askToQuit(const std::string& address, const std::string& token);

// The per-run token and job ids: lowercase hex of random bytes.
std::string hexOf(const unsigned char* bytes, std::size_t n);
std::string newToken();
std::string newID();
extern std::string token;
extern std::string serverAddress;

// Gives whether the two texts are equal, taking the same time wherever they differ.
bool sameToken(std::string_view a, std::string_view b);

// The request handler: the Host check in front of the route table.
using handlerFn = std::function<reply(const request&)>;
handlerFn handler(std::function<void()> quit);

// What the gate says of a request once its headers are in, before any body is read.
struct verdict {
    std::optional<reply> now;  // sent at once and the connection closed; the body is never read
    bool trusted = false;      // the request showed the per-run token
    bool live = false;         // a window's liveness socket: upgraded, counted, never evicted
};
// The Host and token checks of a request's head (handler builds the table it looks at).
verdict admit(const request& head);
// Gives the stream a body of the declared length is read into, with the work on it already under
// way, for the routes that take their body as it comes; none for the others (their body is read
// whole into the request first).
std::shared_ptr<bodyStream> streamFor(const request& head, std::size_t length);

// Liveness.
void seen();
void setBusy(int delta);
bool busy();
std::chrono::steady_clock::duration sinceSeen();
void watchWindows();

// Page assembly.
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

// JSON bodies: the first value of a text, exactly as its bytes stand.
std::optional<std::string_view> firstJSONValue(std::string_view text);
// The check of one JSON value over a text that is still growing: step is given the text as far as
// it has come, always from its start, and goes on from where the last call stopped; final says the
// text is whole. more: the value has not ended yet within what is in.
enum class scanned { done, bad, more };
struct jsonScan {
    enum class at : unsigned char { value, valueOrClose, key, keyOrClose, keyText, colon, valueText, after };
    std::vector<char> open;
    at next = at::value;
    std::size_t i = 0;  // where the next step goes on; past the value once done
    bool utf8Elsewhere = false;  // the caller checks that the whole text is UTF-8
    scanned step(std::string_view text, bool final);

private:
    template <bool utf8>
    scanned stepAs(std::string_view text, bool final);
};
// The top-level members of a JSON object text, each as its raw value text (last one wins).
std::optional<std::map<std::string, std::string_view>> rawMembers(std::string_view objectText);
// Escapes <, > and & inside a JSON text for a page, and ends it with a line feed.
std::string pageJSON(std::string_view jsonText);

// Storage: the data folder, its state files and the daily backups.
struct Prefs {
    bool Accepted = false;
    std::map<std::string, bool> Seen;
};
std::string configDir();
std::string dataPath();
std::string backupDir();
std::string joinPath(const std::string& folder, const std::string& name);
// Gives the error text of the first failed step, or none; the target is old or new, never torn.
// written, when given, gets the stamp of the file as written (a rename keeps it); beforeRename,
// when given, must say yes once the file is flushed, or nothing is replaced.
std::optional<std::string> writeFileSafe(const std::string& path, std::string_view bytes, fileStamp* written = nullptr,
                                         const std::function<bool()>& beforeRename = {});
std::string mustJSON(const Prefs& p);
Prefs loadPrefs();
std::optional<std::string> savePrefs(bool accepted, const std::map<std::string, bool>& seen);
void trimBackups();
// Gives the local calendar date as YYYY-MM-DD.
std::string today();

// Output: the folder under Documents and the names of user files.
std::string outputDir();
std::string safeName(std::string_view name, const std::string& fallback);
// Gives the first free name of the series base+ext, "base (2)ext", ...; none when the folder
// cannot be examined.
std::optional<std::string> freePath(const std::string& folder, const std::string& base, const std::string& ext);
// Writes a new user file under a free name, never over another file; gives its path.
std::optional<std::string> saveUserFile(const std::string& name, const std::string& ext, std::string_view content);
// decodeCleanDocx of a /api/docx body, its picture table read apart from the JSON parser.
bool decodeDocxBody(std::string_view cleanText, struct DocxRequest& out);
// Gives the Word package a /api/docx body asks for, with the file's name, or the user's message:
// the endpoint's own work before the file is written.
std::optional<std::string> docxPackage(std::string_view body, std::string& name, std::string& package);
// Prints url to a PDF at path; if path was taken meanwhile, moves on to the next free name of
// the series of base (base being the name path was chosen from).
std::optional<std::string> printPDF(const std::string& url, std::string& path, const std::string& base);

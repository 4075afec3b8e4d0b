// The save of the stored document and the draft: a body written, checked and flushed as it
// arrives, renamed into place only once it proved to be one JSON object of valid UTF-8.
#include "save.h"

#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "endpoints.h"
#include "files.h"
#include "jsonscan.h"
#include "messages.h"
#include "server.h"
#include "storage.h"
#include "token.h"
#include "utf8.h"

static std::mutex dataLock;
// Drafts share one temporary file, so two of them must not write at once.
static std::mutex draftLock;

namespace {

// How much more of a body a reader waits for before it goes on: enough that waking is rare, small
// enough that writing and checking keep close behind the bytes coming in.
constexpr std::size_t streamStep = 64 * 1024;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the stored document lies in a body: the one JSON object it holds, without the white space
// around it. A scalar would replace every exam at once, and "01" would be kept as 0.
struct docSpan {
    std::size_t from = 0, to = 0;
};

// Checks a body as it arrives: gives where its document lies once the body is whole, or none when
// it is no JSON object with nothing but white space after it, or was cut off. With utf8Elsewhere
// set, whether it is UTF-8 is left to the caller.
std::optional<docSpan> checkBody(bodyStream& in, bool utf8Elsewhere) {
    const std::size_t length = in.length();
    jsonScan v;
    v.utf8Elsewhere = utf8Elsewhere;
    bool started = false, ended = false;
    docSpan span;
    std::size_t have = 0;
    for (;;) {
        have = in.await(have + streamStep);
        if (in.cut()) return std::nullopt;
        bool whole = have == length;
        std::string_view s(in.data(), have);
        if (!started) {
            while (v.i < have && isBlank(s[v.i])) ++v.i;
            if (v.i == have) {
                if (whole) return std::nullopt;
                continue;
            }
            if (s[v.i] != '{') return std::nullopt;
            span.from = v.i;
            started = true;
        }
        if (!ended) {
            scanned r = v.step(s, whole);
            if (r == scanned::bad) return std::nullopt;
            if (r == scanned::done) {
                ended = true;
                span.to = v.i;
            }
        }
        if (ended) {
            while (v.i < have && isBlank(s[v.i])) ++v.i;
            if (v.i < have) return std::nullopt;
        }
        if (whole) return span;
    }
}

// Writes a body's document into w as it arrives, white space around it left out: what is written
// stops short of blanks at the end of what is in, which may yet turn out to be the body's end.
// Gives whether the document was written whole, and where it ended. It only writes, so that the
// flush can start as soon as the last bytes are in, while the checks finish beside it.
bool writeBody(bodyStream& in, fileWriter& w, std::size_t& end) {
    const std::size_t length = in.length();
    const char* p = in.data();
    std::size_t have = 0, done = 0;
    bool started = false;
    for (;;) {
        have = in.await(have + streamStep);
        if (in.cut()) return false;
        bool whole = have == length;
        if (!started) {
            while (done < have && isBlank(p[done])) ++done;
            if (done == have && !whole) continue;
            if (done == have || p[done] != '{') return false;
            started = true;
        }
        std::size_t upto = have;
        while (upto > done && isBlank(p[upto - 1])) --upto;
        if (upto > done && !writeMore(w, std::string_view(p + done, upto - done))) return false;
        done = upto;
        if (whole) {
            end = done;
            return true;
        }
    }
}

// Checks as a body arrives that the whole of it is UTF-8, and notes whether it holds a byte that a
// reply to the page escapes (markup).
bool checkText(bodyStream& in, bool& markup) {
    const std::size_t length = in.length();
    const char* p = in.data();
    std::size_t have = 0, checked = 0;
    for (;;) {
        std::size_t from = have;
        have = in.await(have + streamStep);
        if (in.cut()) return false;
        if (!utf8Through(p, checked, have)) return false;
        markup = markup || hasMarkup(std::string_view(p + from, have - from));
        if (have == length) return checked == have;
    }
}

// Runs work on a thread of its own, or at the first wait when no thread can be had.
struct beside {
    std::function<void()> work;
    std::thread t;
    bool ran = false;
    explicit beside(std::function<void()> w) : work(std::move(w)) {
        try {
            t = std::thread(work);
        } catch (const std::system_error&) {
        }
    }
    void wait() {
        if (t.joinable()) {
            t.join();
        } else if (!ran) {
            work();
        }
        ran = true;
    }
    ~beside() {
        if (t.joinable()) t.join();
    }
};

// A stored document's save, begun when its body starts to arrive; the endpoint takes its outcome.
struct storeJob : bodyStream {
    using bodyStream::bodyStream;
    std::promise<result> done;
    std::future<result> outcome = done.get_future();
};

// Gives what every window is told over its liveness socket once a save has stored the document:
// {"stored": REVISION}, a text message. A page that reads no message from the socket (every one
// before this) ignores it; one that does reloads the state unless the revision is the one its own
// save was given.
std::string storedMessage(const std::string& rev) {
    return nlohmann::json{{"stored", rev}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// What a save leaves to do once its reply is on its way, under the lock it took.
struct copiesLeft {
    std::unique_lock<std::mutex> lock;
    std::function<void()> work;
    void run() {
        if (!work) return;
        try {
            work();
        } catch (...) {
        }
        work = nullptr;
        copiesDone();
    }
};

}  // namespace

// Stores a document body in data.json (with the day's and the recent copies) or draft.json. The
// check that it is one JSON object runs on a second thread while the temporary file is written, as
// the body arrives, and flushed; the rename waits for both. Where the folder is not there yet the whole body
// is checked first, so that an invalid body never makes it.
//
// base, when the save names the revision it was made on, must be the file's revision still, or the
// save is refused and nothing is written; it is checked under the file's lock, which the store
// holds until its rename, so that of two saves made on one revision only the first is stored.
//
// With left given, the document's copies are left to it, with the lock, to be written once the
// reply is on its way: copying costs as much as storing, and the teacher waits only for the
// document itself. The next save waits for them, and so do the list and the reads of the copies.
static result storeBody(bodyStream& in, bool isData, const std::optional<std::string>& base,
                        copiesLeft* left = nullptr) {
    const std::string path = isData ? dataPath() : joinPath(configDir(), "draft.json");
    std::optional<docSpan> span;
    std::optional<std::string> err;
    fileStamp old, written;
    bool markup = false;
    std::unique_lock<std::mutex> g;
    // Gives the refusal when the file has moved on from base.
    auto moved = [&]() -> std::optional<result> {
        old = stampOf(path);
        if (!base) return std::nullopt;
        std::string now = revisionOf(old, isData);
        if (*base == now) return std::nullopt;
        result r = fail(msg::staleBase);
        r.stale = true;
        r.headers = {{"X-Rev", now}};
        return r;
    };
    auto noted = [&] {
        noteStoring(old, written, isData);
        return true;
    };
    if (!isFolder(parentFolder(path))) {
        span = checkBody(in, false);
        if (!span) return fail(msg::badBody);
        g = std::unique_lock(isData ? dataLock : draftLock);
        if (auto refused = moved()) return *refused;
        std::string_view doc(in.data() + span->from, span->to - span->from);
        markup = hasMarkup(doc);
        err = writeFileSafe(path, doc, &written, noted);
    } else {
        // Three at once as the body arrives: the writer, the check of its structure and the
        // check of its UTF-8.
        bool text = false;
        beside structure([&] { span = checkBody(in, true); });
        beside utf8([&] { text = checkText(in, markup); });
        std::size_t end = 0;
        auto valid = [&] {
            structure.wait();
            utf8.wait();
            return span && text && span->to == end;
        };
        g = std::unique_lock(isData ? dataLock : draftLock);
        if (auto refused = moved()) return *refused;
        err = writeSafeWith(path, [&](fileWriter& w) { return writeBody(in, w, end); }, &written,
                            [&] { return valid() && noted(); });
        structure.wait();
        utf8.wait();
        if (!span || !text) return fail(msg::badBody);
    }
    if (err) return isData ? failIn(msg::saveFailed, *err, folderKind::data) : fail(*err);
    result stored = nothing();
    std::string rev = revisionOf(written, isData);
    stored.headers = {{"X-Rev", rev}};
    if (!isData) return stored;
    noteCheckedData(written, markup);
    tellWindows(storedMessage(rev));
    // The day's copy follows the day's work, so that once the day is over it holds its last
    // save; the recent copies keep the steps in between. A failed copy never fails the save.
    std::string_view doc(in.data() + span->from, span->to - span->from);
    // The copies are of the moment the document was stored, however late they are written.
    auto copies = [doc, at = std::time(nullptr)] {
        std::string backup = joinPath(backupDir(), "data-" + dayOf(at) + ".json");
        bool newDay = examine(backup) == presence::missing;
        writeFileSafe(backup, doc);
        if (newDay) trimBackups();
        keepRecent(doc, at);
    };
    if (left) {
        left->lock = std::move(g);
        left->work = copies;
        copiesBegun();
    } else {
        copies();
    }
    return stored;
}

// The revision a save names as the one it was made on: none when it names none; a header that
// came twice names no revision there is.
static std::optional<std::string> baseOf(const request& rq) {
    if (rq.repeated.count("x-base-rev")) return std::string();
    auto it = rq.headers.find("x-base-rev");
    if (it == rq.headers.end()) return std::nullopt;
    return it->second;
}

std::shared_ptr<bodyStream> streamFor(const request& head, std::size_t length) {
    bool isData = head.path == "/api/data";
    if (head.method != "POST" || (!isData && head.path != "/api/draft") || length > bodyLimit ||
        !sameToken(head.header("x-token"), token))
        return nullptr;
    try {
        auto job = std::make_shared<storeJob>(length);
        std::thread([job, isData, base = baseOf(head)] {
            result r;
            copiesLeft left;
            try {
                r = storeBody(*job, isData, base, &left);
            } catch (...) {
                r = fail(msg::saveFailed);
            }
            job->done.set_value(std::move(r));
            left.run();
        }).detach();
        return job;
    } catch (...) {
        return nullptr;
    }
}

// The save of a body that came whole, or the outcome of the one begun as it came.
static result saveDocument(const request& rq, bool isData) {
    if (rq.tooLarge) return fail(msg::badBody);
    if (auto job = std::dynamic_pointer_cast<storeJob>(rq.stream)) return job->outcome.get();
    bodyStream whole(rq.body);
    return storeBody(whole, isData, baseOf(rq));
}

result draft(const request& rq) { return saveDocument(rq, false); }

result data(const request& rq) { return saveDocument(rq, true); }

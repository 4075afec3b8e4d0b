// The Linux side of the platform services: XDG folders, xdg-open and D-Bus for the shell,
// posix_spawn for processes, fsync for durable files, getrandom, and libcurl loaded on first use.
#include "platform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <unistd.h>
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include <curl/curl.h>

#include "identity.h"
#include "messages.h"
#include "news.h"
#include "tcptable.h"

extern char** environ;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string tempDir() {
    std::string t = env("TMPDIR");
    return t.empty() ? "/tmp" : t;
}

// The base folder named by an XDG variable, else a folder under HOME, else the temporary folder.
std::string xdgBase(const char* var, const char* underHome) {
    std::string v = env(var);
    if (!v.empty()) return v;
    std::string home = env("HOME");
    if (!home.empty()) return home + "/" + underHome;
    return tempDir();
}

bool isExecutable(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string findOnPath(const std::string& name) {
    std::string path = env("PATH");
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        if (!dir.empty() && isExecutable(dir + "/" + name)) return dir + "/" + name;
        start = end + 1;
    }
    return "";
}

std::vector<char*> argv(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> out;
    out.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Starts program with its standard streams on /dev/null; gives its pid, or -1 when it did not start.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, bool ownGroup) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // The server's sockets are not close-on-exec: a browser that outlived the program would
    // otherwise keep the port bound and the next start could not take it over.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (ownGroup) {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
    }
    auto av = argv(program, args);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, program.c_str(), &fa, &attr, av.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

// Starts a program and leaves it running; a thread of its own reaps it so no zombie stays.
bool startDetached(const std::string& program, const std::vector<std::string>& args) {
    pid_t pid = spawn(program, args, false);
    if (pid < 0) return false;
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

// Runs a dialog program to its end; gives whether it showed the text (it started and did not
// fail for want of a display).
bool runDialog(const std::string& program, const std::vector<std::string>& args) {
    if (findOnPath(program).empty()) return false;
    pid_t pid = spawn(program, args, false);
    if (pid < 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
}

// Gives why the last file call failed: in the teacher's words where the teacher can act on it.
std::string errnoText() {
    switch (errno) {
    case EACCES:
    case EPERM: return msg::writeDenied;
    case EROFS: return msg::readOnlyDisk;
    case ENOSPC:
    case EDQUOT: return msg::diskFull;
    default: return std::strerror(errno);
    }
}

std::string parentOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a finished rename survive a power cut: the folder entry itself must reach the disk.
void syncFolder(const std::string& path) {
    int fd = open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Percent-encodes a path for a file:// address; a comma would otherwise split dbus-send's array.
std::string fileURI(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string edgePath() {
    for (const char* name : {"microsoft-edge-stable", "microsoft-edge", "chromium", "chromium-browser",
                             "google-chrome-stable", "google-chrome"}) {
        std::string p = findOnPath(name);
        if (!p.empty()) return p;
    }
    return "";
}

std::string localDir() { return xdgBase("XDG_CACHE_HOME", ".cache") + "/" + appInfo.ID; }

std::string roamingDir() { return xdgBase("XDG_CONFIG_HOME", ".config"); }

std::string documentsDir() {
    std::string home = env("HOME");
    std::string config = env("XDG_CONFIG_HOME");
    if (config.empty() && !home.empty()) config = home + "/.config";
    std::ifstream dirs(config + "/user-dirs.dirs");
    std::string line;
    while (!config.empty() && std::getline(dirs, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.compare(0, 5, "$HOME") == 0) {
            if (home.empty()) break;
            v = home + v.substr(5);
        }
        if (!v.empty() && v.front() == '/') return v;
    }
    if (!home.empty()) return home + "/Documents";
    return "Documents";
}

void messageBox(const std::string& text) {
    if (runDialog("zenity", {"--info", "--title=" + appInfo.Title, "--text=" + text})) return;
    if (runDialog("kdialog", {"--title", appInfo.Title, "--msgbox", text})) return;
    if (runDialog("xmessage", {"-center", text})) return;
    std::cerr << appInfo.Title << ": " << text << "\n";
}

bool openApp(const std::string& url, int width, int height, bool fallBack) {
    std::string edge = edgePath();
    if (!edge.empty()) {
        std::vector<std::string> args = {"--app=" + url,
                                         "--user-data-dir=" + localDir() + "/window",
                                         "--no-first-run",
                                         "--no-default-browser-check",
                                         "--disable-features=Translate",
                                         "--autoplay-policy=no-user-gesture-required",
                                         // A hidden or covered window must keep talking to us.
                                         "--disable-background-timer-throttling",
                                         "--disable-renderer-backgrounding",
                                         "--disable-backgrounding-occluded-windows",
                                         "--window-size=" + std::to_string(width) + "," + std::to_string(height)};
        if (runningAsRoot()) args.push_back("--no-sandbox");
        if (startDetached(edge, args)) return true;
    }
    if (fallBack) openBrowser(url);
    return false;
}

bool allowForeground(int) {
    // The X and Wayland desktops raise a new window by their own rules, with nothing to hand on.
    return false;
}

void openBrowser(const std::string& url) { startDetached("xdg-open", {url}); }

void openFile(const std::string& path) { startDetached("xdg-open", {path}); }

void selectInFolder(const std::string& path) {
    bool started = startDetached("dbus-send", {"--session", "--dest=org.freedesktop.FileManager1",
                                               "--type=method_call", "/org/freedesktop/FileManager1",
                                               "org.freedesktop.FileManager1.ShowItems",
                                               "array:string:" + fileURI(path), "string:"});
    if (!started) startDetached("xdg-open", {parentOf(path)});
}

void randomBytes(unsigned char* buf, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = getrandom(buf + got, n - got, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            std::abort();  // no safe token can be made without the system's random source
        }
        got += static_cast<std::size_t>(r);
    }
}

bool runningAsRoot() { return geteuid() == 0; }

runEnd runHidden(const std::string& program, const std::vector<std::string>& args, int timeoutMs) {
    // A group of its own lets the deadline take the browser's helper processes down with it.
    pid_t pid = spawn(program, args, true);
    if (pid < 0) return runEnd::notStarted;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status;
    for (;;) {
        // Seen ended but not yet reaped: until it is reaped its id cannot pass to another process
        // group, so the kill below can only reach helpers that outlived it.
        siginfo_t info{};
        int r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if ((r == 0 && info.si_pid == pid) || (r < 0 && errno != EINTR)) {
            kill(-pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return runEnd::finished;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return runEnd::killed;
}

fileResult writeFlushed(const std::string& path, std::string_view bytes, bool exclusive) {
    // A link planted at the name must not carry the write to a file elsewhere.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC);
    int fd = open(path.c_str(), flags, 0644);
    if (fd < 0) return {false, errno == EEXIST, errnoText()};
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            break;
        }
        done += static_cast<std::size_t>(w);
    }
    bool ok = done == bytes.size() && fsync(fd) == 0;
    std::string e = ok ? "" : errnoText();
    if (close(fd) != 0 && ok) ok = false, e = errnoText();
    // A new file that did not get all its bytes must not stay behind under a name the user sees.
    if (!ok && exclusive) unlink(path.c_str());
    return {ok, false, e};
}

fileResult openWriter(fileWriter& w, const std::string& path, bool exclusive) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC);
    int fd = open(path.c_str(), flags, 0644);
    if (fd < 0) return {false, errno == EEXIST, errnoText()};
    w = fileWriter{fd, path, exclusive, 0, ""};
    return {true, false, ""};
}

bool writeMore(fileWriter& w, std::string_view bytes) {
    if (!w.error.empty() || w.handle < 0) return false;
    int fd = static_cast<int>(w.handle);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            w.error = errnoText();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // The disk starts on what is in while the rest arrives, so the flush at the end has less to
    // wait for. Only a hint: the flush is what makes the file durable.
    sync_file_range(fd, static_cast<off_t>(w.size), static_cast<off_t>(done), SYNC_FILE_RANGE_WRITE);
    w.size += done;
    return true;
}

fileResult finishWriter(fileWriter& w) {
    if (w.handle < 0) return {false, false, "closed"};
    int fd = static_cast<int>(w.handle);
    w.handle = -1;
    bool ok = w.error.empty() && fsync(fd) == 0;
    std::string e = !w.error.empty() ? w.error : ok ? "" : errnoText();
    if (close(fd) != 0 && ok) ok = false, e = errnoText();
    if (!ok && w.exclusive) unlink(w.path.c_str());
    return {ok, false, e};
}

void dropWriter(fileWriter& w) {
    if (w.handle < 0) return;
    close(static_cast<int>(w.handle));
    w.handle = -1;
    unlink(w.path.c_str());
}

fileStamp stampOf(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return {};
    return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<std::uint64_t>(st.st_mtim.tv_nsec)};
}

fileReader::~fileReader() {
    if (handle >= 0) close(static_cast<int>(handle));
}

fileStamp openReader(fileReader& r, const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    if (r.handle >= 0) close(static_cast<int>(r.handle));
    r.handle = fd;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<std::uint64_t>(st.st_mtim.tv_nsec)};
}

std::ptrdiff_t readAt(fileReader& r, std::uint64_t offset, char* buf, std::size_t n) {
    for (;;) {
        ssize_t got = pread(static_cast<int>(r.handle), buf, n, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) return got;
    }
}

fileResult replaceFile(const std::string& from, const std::string& to) {
    // Dropping the last name of the file replaced frees its cached pages and its blocks, which for a
    // document of 40 MB takes longer than the rest of its save. A second name taken first keeps it
    // past the rename, and that name goes on a thread of its own once the new file is in place.
    struct stat st;
    std::string spare = to + ".old";
    bool kept = stat(to.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > (1 << 20);
    if (kept) {
        unlink(spare.c_str());
        kept = link(to.c_str(), spare.c_str()) == 0;
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        fileResult r{false, false, errnoText()};
        if (kept) unlink(spare.c_str());
        return r;
    }
    syncFolder(to);
    if (kept) {
        try {
            std::thread([spare] { unlink(spare.c_str()); }).detach();
        } catch (const std::system_error&) {
            unlink(spare.c_str());
        }
    }
    return {true, false, ""};
}

fileResult moveNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        syncFolder(to);
        return {true, false, ""};
    }
    if (errno == EEXIST) return {false, true, errnoText()};
    if (errno != EINVAL && errno != ENOSYS) return {false, false, errnoText()};
    // File systems without the flag: a hard link fails on an existing name just the same.
    if (link(from.c_str(), to.c_str()) != 0) return {false, errno == EEXIST, errnoText()};
    unlink(from.c_str());
    syncFolder(to);
    return {true, false, ""};
}

pathKind kindOf(const std::string& path, bool follow) {
    struct stat st;
    if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0)
        return errno == ENOENT || errno == ENOTDIR ? pathKind::missing : pathKind::unknown;
    return S_ISDIR(st.st_mode) ? pathKind::folder : pathKind::file;
}

std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    closedir(d);
    return names;
}

bool removePath(const std::string& path) {
    if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    return (errno == EISDIR || errno == EPERM) && rmdir(path.c_str()) == 0;
}

bool makeDirs(const std::string& path) {
    struct stat st;
    if (path.empty()) return false;
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::string parent = parentOf(path);
    if (parent != path && !makeDirs(parent)) return false;
    if (mkdir(path.c_str(), 0755) == 0) return true;
    return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> commandArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

void tuneMemory() { mallopt(M_ARENA_MAX, 2); }

void releaseMemory() { malloc_trim(0); }

void raiseFileLimit() {
    struct rlimit r;
    if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur >= r.rlim_max) return;
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
}

void prepareListener(std::uintptr_t nativeSocket) {
    // On Linux this only allows rebinding past TIME_WAIT; a live listener still keeps the port.
    int one = 1;
    setsockopt(static_cast<int>(nativeSocket), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
}

namespace {

// libcurl and the TLS stack behind it weigh several megabytes of resident memory, and the site is
// read rarely, so the library is loaded on the first request instead of at start.
struct curlFunctions {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) init = nullptr;
    decltype(&curl_easy_setopt) setopt = nullptr;
    decltype(&curl_easy_perform) perform = nullptr;
    decltype(&curl_easy_getinfo) getinfo = nullptr;
    decltype(&curl_easy_cleanup) cleanup = nullptr;
    decltype(&curl_slist_append) listAppend = nullptr;
    decltype(&curl_slist_free_all) listFree = nullptr;
    bool ok = false;
};

const curlFunctions& curlLib() {
    static const curlFunctions fns = [] {
        curlFunctions f;
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return f;
        f.globalInit = reinterpret_cast<decltype(f.globalInit)>(dlsym(lib, "curl_global_init"));
        f.init = reinterpret_cast<decltype(f.init)>(dlsym(lib, "curl_easy_init"));
        f.setopt = reinterpret_cast<decltype(f.setopt)>(dlsym(lib, "curl_easy_setopt"));
        f.perform = reinterpret_cast<decltype(f.perform)>(dlsym(lib, "curl_easy_perform"));
        f.getinfo = reinterpret_cast<decltype(f.getinfo)>(dlsym(lib, "curl_easy_getinfo"));
        f.cleanup = reinterpret_cast<decltype(f.cleanup)>(dlsym(lib, "curl_easy_cleanup"));
        f.listAppend = reinterpret_cast<decltype(f.listAppend)>(dlsym(lib, "curl_slist_append"));
        f.listFree = reinterpret_cast<decltype(f.listFree)>(dlsym(lib, "curl_slist_free_all"));
        f.ok = f.globalInit && f.init && f.setopt && f.perform && f.getinfo && f.cleanup && f.listAppend &&
               f.listFree &&
               f.globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return f;
    }();
    return fns;
}

// The site's files are small and only their first MiB is ever decoded, so no more is kept.
constexpr std::size_t siteBodyLimit = 1048576;

std::size_t collect(char* p, std::size_t s, std::size_t n, void* ud) {
    auto* body = static_cast<std::string*>(ud);
    body->append(p, std::min(s * n, siteBodyLimit - std::min(siteBodyLimit, body->size())));
    return s * n;
}

}  // namespace

siteReply siteGet(const std::string& url, int timeoutMs) {
    const curlFunctions& lib = curlLib();
    if (!lib.ok) return {};
    // Redirects are followed here rather than by the library, so that one policy, shared with
    // Windows, judges each; the deadline holds for all of them together.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string at = url;
    bool wasSecure = false;
    for (int hop = 0; hop <= 10; ++hop) {
        wasSecure = wasSecure || at.compare(0, 8, "https://") == 0;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return {};
        CURL* c = lib.init();
        if (!c) return {};
        std::string body;
        lib.setopt(c, CURLOPT_URL, at.c_str());
        lib.setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        lib.setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
        lib.setopt(c, CURLOPT_NOSIGNAL, 1L);
        lib.setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_slist* headers = lib.listAppend(nullptr, "Cache-Control: no-cache");
        lib.setopt(c, CURLOPT_HTTPHEADER, headers);
        lib.setopt(c, CURLOPT_WRITEDATA, &body);
        lib.setopt(c, CURLOPT_WRITEFUNCTION, &collect);
        bool done = lib.perform(c) == CURLE_OK;
        long status = 0;
        char* next = nullptr;
        if (done) {
            lib.getinfo(c, CURLINFO_RESPONSE_CODE, &status);
            lib.getinfo(c, CURLINFO_REDIRECT_URL, &next);
        }
        std::string nextURL = next ? next : "";
        lib.cleanup(c);
        lib.listFree(headers);
        if (!done) return {};
        if (status >= 300 && status < 400 && !nextURL.empty()) {
            if (!redirectAllowed(wasSecure ? std::string("https://") : at, nextURL)) return {};
            at = nextURL;
            continue;
        }
        siteReply out;
        out.ok = true;
        out.status = status;
        out.body = std::move(body);
        return out;
    }
    return {};
}

namespace {

// What the kernel said of one socket.
enum class lookup { found, missing, unknown };

// Asks the kernel for the one TCP socket whose own end is local and whose far end is remote, and
// gives its uid: a direct lookup by both ends (the socket-diagnostics netlink family), which costs
// the same however many sockets the system holds. The answer comes back before the request's
// send returns, so the reply is read without waiting. The socket is kept for the thread's life.
lookup diagOwner(tcpEnd local, tcpEnd remote, std::uint32_t& uid) {
    thread_local int fd = -1;
    thread_local std::uint32_t seq = 0;
    if (fd < 0) fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return lookup::unknown;
    struct {
        nlmsghdr head;
        inet_diag_req_v2 req;
    } ask{};
    ask.head.nlmsg_len = sizeof ask;
    ask.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.head.nlmsg_flags = NLM_F_REQUEST;
    ask.head.nlmsg_seq = ++seq;
    ask.req.sdiag_family = AF_INET;
    ask.req.sdiag_protocol = IPPROTO_TCP;
    ask.req.idiag_states = ~0u;
    ask.req.id.idiag_sport = htons(local.port);
    ask.req.id.idiag_dport = htons(remote.port);
    ask.req.id.idiag_src[0] = htonl(local.address);
    ask.req.id.idiag_dst[0] = htonl(remote.address);
    ask.req.id.idiag_cookie[0] = ask.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) != sizeof ask)
        return lookup::unknown;
    alignas(nlmsghdr) char buf[8192];
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < static_cast<ssize_t>(sizeof(nlmsghdr))) return lookup::unknown;
        auto* head = reinterpret_cast<nlmsghdr*>(buf);
        if (!NLMSG_OK(head, static_cast<unsigned>(n))) return lookup::unknown;
        // A reply to an earlier request that was given up on.
        if (head->nlmsg_seq != ask.head.nlmsg_seq) continue;
        if (head->nlmsg_type == NLMSG_ERROR) {
            auto* err = static_cast<nlmsgerr*>(NLMSG_DATA(head));
            return head->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && err->error == -ENOENT ? lookup::missing
                                                                                             : lookup::unknown;
        }
        if (head->nlmsg_type != SOCK_DIAG_BY_FAMILY || head->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            return lookup::unknown;
        auto* got = static_cast<inet_diag_msg*>(NLMSG_DATA(head));
        // The lookup falls back to a listener on the asked address, and finds closed sockets
        // waiting out their time, which belong to no one (uid 0): neither is the peer.
        if (got->id.idiag_sport != ask.req.id.idiag_sport || got->id.idiag_dport != ask.req.id.idiag_dport ||
            got->id.idiag_src[0] != ask.req.id.idiag_src[0] || got->id.idiag_dst[0] != ask.req.id.idiag_dst[0] ||
            got->idiag_state == TCP_TIME_WAIT)
            return lookup::missing;
        uid = got->idiag_uid;
        return lookup::found;
    }
}

// How reading a table of /proc went.
enum class tableRead { read, absent, failed };

// Reads a file of /proc whole into text. Such files have no size to ask for, so they are read
// until a read gives nothing.
tableRead readProcFile(const char* path, std::string& text) {
    text.clear();
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    // Only a table that is not there, or hidden from us, is one that cannot be had; running out
    // of descriptors or memory is no reason to let a connection through.
    if (fd < 0) return errno == ENOENT || errno == EACCES || errno == EPERM ? tableRead::absent : tableRead::failed;
    std::size_t have = 0;
    for (;;) {
        if (text.size() - have < 16384) text.resize(have + 65536);
        ssize_t n = read(fd, text.data() + have, text.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            text.resize(have);
            return n == 0 ? tableRead::read : tableRead::failed;
        }
        have += static_cast<std::size_t>(n);
    }
}

}  // namespace

// A TCP socket carries no credentials to ask for (SO_PEERCRED is for local sockets), so the
// kernel's record of the peer's own socket says who owns it: its own end is the peer's and its
// far end ours. It is looked up by both ends where the kernel has socket diagnostics; elsewhere
// the table in /proc/net/tcp is read, whose length grows with every socket of the system, so that
// under a burst of connections each accept would read a longer one. A program connecting to us
// holds its socket from its connect until its close, so a peer the kernel does not know leaves
// nobody to serve, and the connection is refused.
// When the kernel answers neither way (no diagnostics, and no /proc mounted or a sandbox that
// hides /proc/net) the owner of no socket can be known, and refusing would leave the user with a
// window that never loads: the connection is served, as it was before the check, behind the
// token's gate. Nobody else can bring that about, since the tables are the kernel's.
bool peerIsThisUser(std::uint32_t peerAddress, unsigned short peerPort, std::uint32_t ourAddress,
                    unsigned short ourPort) {
    // Set once the kernel has found a socket by its ends: from then on a peer it does not find is
    // missing, not a question it cannot answer.
    static std::atomic<bool> diagWorks{false};
    tcpEnd peer{peerAddress, peerPort}, ours{ourAddress, ourPort};
    std::uint32_t uid = 0;
    lookup asked = diagOwner(peer, ours, uid);
    if (asked == lookup::found) diagWorks = true;
    if (asked == lookup::missing && !diagWorks) {
        // Our own end of the same connection is certainly there, so it tells whether the kernel
        // could have found the peer's.
        std::uint32_t ignored = 0;
        if (diagOwner(ours, peer, ignored) == lookup::found) diagWorks = true;
    }
    if (asked == lookup::found) return uid == geteuid();
    if (asked == lookup::missing && diagWorks) return false;
    thread_local std::string text;
    bool readAny = false;
    // A dual-stack socket's IPv4 connection is listed in the IPv6 table, so that one is read too
    // when the IPv4 table has no row for the peer.
    for (bool v6 : {false, true}) {
        tableRead read = readProcFile(v6 ? "/proc/net/tcp6" : "/proc/net/tcp", text);
        if (read == tableRead::failed) return false;
        if (read == tableRead::absent) continue;
        readAny = true;
        if (auto owner = tcpOwner(text, v6, peer, ours)) return *owner == geteuid();
    }
    return !readAny;
}

// ---- Finding this user's running copies ----

std::string portFilePath() {
    // The runtime folder is this user's alone and goes with the session; without one, the data
    // folder, which is this user's too.
    std::string runtime = env("XDG_RUNTIME_DIR");
    std::string base = !runtime.empty() ? runtime : roamingDir();
    return base + "/" + appInfo.ID + "/port";
}

bool writePrivate(const std::string& path, std::string_view bytes) {
    std::string folder = parentOf(path);
    if (!folder.empty() && mkdir(folder.c_str(), 0700) != 0 && errno == ENOENT) makeDirs(folder);
    unlink(path.c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    bool ok = done == bytes.size() && fsync(fd) == 0;
    close(fd);
    if (!ok) unlink(path.c_str());
    return ok;
}

bool readPrivate(const std::string& path, std::size_t limit, std::string& out) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool mine = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && !(st.st_mode & 022);
    out.clear();
    char buf[4096];
    while (mine && out.size() < limit) {
        ssize_t n = read(fd, buf, std::min(sizeof buf, limit - out.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return mine;
}

namespace {

// Gives the name of the file an executable link points at, without the mark of one replaced since.
std::string exeName(const std::string& link) {
    char buf[4096];
    ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string p(buf, static_cast<std::size_t>(n));
    if (p.size() > 10 && p.compare(p.size() - 10, 10, " (deleted)") == 0) p.resize(p.size() - 10);
    return p.substr(p.rfind('/') + 1);
}

// Adds the sockets that this user listens with on 127.0.0.1, by their inode, with their port, from
// one of the kernel's tables (/proc/net/tcp or tcp6, where 127.0.0.1 shows as ::ffff:127.0.0.1).
void loopbackListeners(const char* table, std::vector<std::pair<unsigned long, int>>& out) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        char local[64], remote[64];
        unsigned state = 0, uid = 0;
        unsigned long inode = 0;
        if (std::sscanf(line.c_str(), " %*d: %63s %63s %x %*s %*s %*s %u %*d %lu", local, remote, &state, &uid, &inode) != 5)
            continue;
        std::string a = local;
        std::size_t colon = a.find(':');
        if (state != 0x0A || uid != geteuid() || colon == std::string::npos) continue;
        std::string host = a.substr(0, colon);
        if (host != "0100007F" && host != "0000000000000000FFFF00000100007F") continue;
        out.push_back({inode, static_cast<int>(std::strtol(a.c_str() + colon + 1, nullptr, 16))});
    }
}

}  // namespace

std::vector<int> ownCopyPorts() {
    std::vector<std::pair<unsigned long, int>> sockets;
    loopbackListeners("/proc/net/tcp", sockets);
    loopbackListeners("/proc/net/tcp6", sockets);
    std::vector<int> ports;
    std::string self = exeName("/proc/self/exe");
    if (sockets.empty() || self.empty()) return ports;
    DIR* procs = opendir("/proc");
    if (!procs) return ports;
    while (dirent* e = readdir(procs)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end || pid == getpid()) continue;
        std::string dir = std::string("/proc/") + e->d_name;
        struct stat st;
        if (stat(dir.c_str(), &st) != 0 || st.st_uid != geteuid() || exeName(dir + "/exe") != self) continue;
        DIR* fds = opendir((dir + "/fd").c_str());
        if (!fds) continue;
        while (dirent* f = readdir(fds)) {
            char buf[64];
            ssize_t n = readlink((dir + "/fd/" + f->d_name).c_str(), buf, sizeof buf - 1);
            if (n <= 0) continue;
            buf[n] = 0;
            unsigned long inode = 0;
            if (std::sscanf(buf, "socket:[%lu]", &inode) != 1) continue;
            for (const auto& [i, port] : sockets)
                if (i == inode && std::find(ports.begin(), ports.end(), port) == ports.end()) ports.push_back(port);
        }
        closedir(fds);
    }
    closedir(procs);
    return ports;
}

// ---- The names the texts give the system's places and tools ----

// Linux users know their folders by their paths and print to PDF through the browser's own dialog.
bool windowsNames() { return false; }

// ---- Several files shown in their folder ----

// The file managers' selection over D-Bus names files one by one, and one call per file would open
// as many windows: the folder alone is opened.
void showInFolder(const std::string& folder, const std::vector<std::string>&) { openFile(folder); }

// The Windows side of platform.h: the shell, the known folders, hidden processes and the job that
// kills a deadline run with its children, durable files, the system's random source and the
// site's HTTPS client on WinHTTP. Paths are UTF-8 at the interface and UTF-16 at the system.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif

#include <winsock2.h>
#include <windows.h>
#include <bcrypt.h>
#include <objbase.h>
#include <shellapi.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <mutex>
#include <thread>

#include "app.h"
#include "cmdline.h"
#include "platform.h"

namespace {

std::wstring wide(std::string_view s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string narrow(std::wstring_view w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// Gives an environment setting, or empty text when it is unset.
std::string env(const wchar_t* name) {
    std::wstring w(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetEnvironmentVariableW(name, w.data(), static_cast<DWORD>(w.size()));
        if (n == 0) return {};
        // A value that grew since the size was asked gives its new size instead: ask again.
        if (n < w.size()) {
            w.resize(n);
            return narrow(w);
        }
        w.resize(n);
    }
}

std::string join(std::string base, std::string_view name) {
    if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
    base += name;
    return base;
}

// Gives the user's temporary folder without its closing separator.
std::string tempDir() {
    wchar_t buf[MAX_PATH + 2];
    DWORD n = GetTempPathW(MAX_PATH + 2, buf);
    if (n == 0 || n > MAX_PATH + 1) return ".";
    std::wstring w(buf, n);
    while (w.size() > 3 && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
    return narrow(w);
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool isDir(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Gives the system's own text for an error code, in the user's language.
std::string errorText(DWORD code) {
    wchar_t* buf = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring w = n && buf ? std::wstring(buf, n) : std::wstring();
    if (buf) LocalFree(buf);
    while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ')) w.pop_back();
    if (w.empty()) return "error " + std::to_string(code);
    return narrow(w);
}

fileResult failed(DWORD code) {
    fileResult r;
    r.exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    r.text = errorText(code);
    return r;
}

// The three system functions, bound by name on first use. A function-local static is made once
// even when two threads ask at the same moment. Each library is loaded from the system folder
// only, so that a file of the same name beside the program is never picked up.
struct systemFunctions {
    int(WINAPI* messageBoxW)(HWND, LPCWSTR, LPCWSTR, UINT) = nullptr;
    HRESULT(WINAPI* shGetKnownFolderPath)(const GUID&, DWORD, HANDLE, PWSTR*) = nullptr;
    void(WINAPI* coTaskMemFree)(LPVOID) = nullptr;
    // For the files that url.dll cannot name (see shellOpen).
    BOOL(WINAPI* shellExecuteExW)(SHELLEXECUTEINFOW*) = nullptr;
    HRESULT(WINAPI* coInitializeEx)(LPVOID, DWORD) = nullptr;
    void(WINAPI* coUninitialize)() = nullptr;
};

template <typename F>
void bind(F& fn, const wchar_t* library, const char* name) {
    HMODULE m = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (m) fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

const systemFunctions& systemFns() {
    static const systemFunctions fns = [] {
        systemFunctions f;
        bind(f.messageBoxW, L"user32.dll", "MessageBoxW");
        bind(f.shGetKnownFolderPath, L"shell32.dll", "SHGetKnownFolderPath");
        bind(f.coTaskMemFree, L"ole32.dll", "CoTaskMemFree");
        bind(f.shellExecuteExW, L"shell32.dll", "ShellExecuteExW");
        bind(f.coInitializeEx, L"ole32.dll", "CoInitializeEx");
        bind(f.coUninitialize, L"ole32.dll", "CoUninitialize");
        return f;
    }();
    return fns;
}

// {FDD39AD0-238F-46AF-ADB4-6C85480369C7}
const GUID documentsFolder = {0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};

// Gives the full path of a program named without a folder, looked up on PATH and then in the
// system folders; never in the program's own folder or the current one, where anyone who can
// drop a file would be run instead.
std::wstring findProgram(const std::wstring& name) {
    if (name.find_first_of(L"\\/:") != std::wstring::npos) return name;
    std::wstring path = wide(env(L"PATH"));
    std::size_t from = 0;
    while (from <= path.size()) {
        std::size_t end = path.find(L';', from);
        if (end == std::wstring::npos) end = path.size();
        std::wstring dir = path.substr(from, end - from);
        if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
        if (!dir.empty() && (dir[0] == L'\\' || (dir.size() >= 3 && dir[1] == L':'))) {
            std::wstring full = dir;
            if (full.back() != L'\\' && full.back() != L'/') full += L'\\';
            full += name;
            if (exists(full) && !isDir(full)) return full;
        }
        from = end + 1;
    }
    wchar_t buf[MAX_PATH];
    UINT n = GetSystemDirectoryW(buf, MAX_PATH);
    if (n && n < MAX_PATH) {
        std::wstring full = std::wstring(buf, n) + L"\\" + name;
        if (exists(full)) return full;
    }
    n = GetWindowsDirectoryW(buf, MAX_PATH);
    if (n && n < MAX_PATH) {
        std::wstring full = std::wstring(buf, n) + L"\\" + name;
        if (exists(full)) return full;
    }
    return {};
}

struct handle {
    HANDLE h = nullptr;
    handle() = default;
    explicit handle(HANDLE v) : h(v == INVALID_HANDLE_VALUE ? nullptr : v) {}
    handle(const handle&) = delete;
    handle& operator=(const handle&) = delete;
    ~handle() {
        if (h) CloseHandle(h);
    }
};

// Starts program with args; standard input, output and error are the null device and no other
// handle of ours is inherited, so a child can never hold the listening port or a connection
// open. Gives the process handle when wanted (suspended then, so that it can be put in a job
// first), else releases it. False when the program could not be started.
bool start(const std::string& program, const std::vector<std::string>& args, bool hidden,
           HANDLE* process = nullptr, HANDLE* thread = nullptr) {
    std::wstring exe = findProgram(wide(program));
    if (exe.empty()) return false;
    std::wstring line = wide(joinCommandLine(narrow(exe), args));

    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    handle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                           OPEN_EXISTING, 0, nullptr));

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = hidden ? SW_HIDE : SW_SHOWNORMAL;
    DWORD flags = CREATE_NO_WINDOW | CREATE_DEFAULT_ERROR_MODE;
    if (process) flags |= CREATE_SUSPENDED;

    std::vector<char> attrBuf;
    BOOL inherit = FALSE;
    if (nul.h) {
        si.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        si.StartupInfo.hStdInput = si.StartupInfo.hStdOutput = si.StartupInfo.hStdError = nul.h;
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attrBuf.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
        if (size && InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &nul.h, sizeof nul.h,
                                          nullptr, nullptr)) {
                si.lpAttributeList = list;
                flags |= EXTENDED_STARTUPINFO_PRESENT;
                inherit = TRUE;
            } else {
                DeleteProcThreadAttributeList(list);
            }
        }
        // Without a handle list every inheritable handle would pass on; then the child gets no
        // standard handles rather than our sockets.
        if (!inherit) si.StartupInfo.dwFlags &= ~STARTF_USESTDHANDLES;
    }

    PROCESS_INFORMATION pi{};
    BOOL ok = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, inherit, flags, nullptr, nullptr,
                             &si.StartupInfo, &pi);
    if (si.lpAttributeList) DeleteProcThreadAttributeList(si.lpAttributeList);
    if (!ok) return false;
    if (process) {
        *process = pi.hProcess;
        *thread = pi.hThread;
    } else {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    return true;
}

// Gives whether the text survives the system's ANSI code page unchanged.
bool fitsANSI(const std::wstring& w) {
    if (w.empty()) return true;
    BOOL lost = FALSE;
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, &lost);
    return n > 0 && !lost;
}

// Hands an address or a file to the handler Windows has for it. url.dll's FileProtocolHandler
// takes its argument in the ANSI code page, so a Hebrew file name on a system whose code page
// has no Hebrew would reach it as question marks and open nothing; such a target goes to the
// shell's own Unicode call instead, which does the same thing, on a thread of its own so that
// the caller never waits.
void shellOpen(const std::string& target) {
    std::wstring w = wide(target);
    const auto& fns = systemFns();
    if (fitsANSI(w) || !fns.shellExecuteExW) {
        start("rundll32.exe", {"url.dll,FileProtocolHandler", target}, true);
        return;
    }
    try {
        std::thread([w, &fns] {
            // The shell may use COM; it asks for a single-threaded apartment.
            HRESULT com = fns.coInitializeEx ? fns.coInitializeEx(nullptr, COINIT_APARTMENTTHREADED |
                                                                               COINIT_DISABLE_OLE1DDE)
                                             : E_FAIL;
            SHELLEXECUTEINFOW info{};
            info.cbSize = sizeof info;
            // NOASYNC: the thread ends right after the call, so the call must be done by then.
            info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
            info.lpFile = w.c_str();
            info.nShow = SW_SHOWNORMAL;
            fns.shellExecuteExW(&info);
            if (SUCCEEDED(com) && fns.coUninitialize) fns.coUninitialize();
        }).detach();
    } catch (const std::system_error&) {
    }
}

// A file that an indexer or a virus scanner has open for a moment refuses to be replaced;
// these are the errors worth waiting out.
bool heldByAnother(DWORD code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

// The site's reply limit: the reader decodes only the first MiB, so more is never kept.
constexpr std::size_t siteBodyLimit = 1048576;

struct internet {
    HINTERNET h = nullptr;
    explicit internet(HINTERNET v) : h(v) {}
    internet(const internet&) = delete;
    internet& operator=(const internet&) = delete;
    ~internet() {
        if (h) WinHttpCloseHandle(h);
    }
};

// One GET with every blocking step limited to what is left until the deadline.
siteReply exchange(const std::string& url, std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    siteReply r;
    auto left = [&]() -> int {
        auto ms = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        return ms > 0 ? static_cast<int>(ms) : 0;
    };
    auto limit = [&](HINTERNET h) {
        int ms = left();
        return ms > 0 && WinHttpSetTimeouts(h, ms, ms, ms, ms);
    };

    std::wstring wurl = wide(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wurl.c_str(), static_cast<DWORD>(wurl.size()), 0, &parts)) return r;
    if (parts.nScheme != INTERNET_SCHEME_HTTPS && parts.nScheme != INTERNET_SCHEME_HTTP) return r;
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                        std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    // The system's proxy settings apply, as they do for every program on a school's network.
    internet session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session.h) {
        session.h = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0);
    }
    if (!session.h || !limit(session.h)) return r;
    internet connection(WinHttpConnect(session.h, host.c_str(), parts.nPort, 0));
    if (!connection.h) return r;
    DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    internet request(WinHttpOpenRequest(connection.h, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!request.h || !limit(request.h)) return r;
    // Redirects are followed by WinHTTP itself; its default policy refuses only a step down from
    // https to plain http, which would hand the announcements to anyone on the way.
    const wchar_t* headers = L"Cache-Control: no-cache\r\n";
    if (!WinHttpSendRequest(request.h, headers, static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return r;
    if (!limit(request.h) || !WinHttpReceiveResponse(request.h, nullptr)) return r;

    DWORD status = 0, size = sizeof status;
    if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return r;
    std::string body;
    for (;;) {
        DWORD avail = 0;
        if (!limit(request.h) || !WinHttpQueryDataAvailable(request.h, &avail)) return r;
        if (avail == 0) break;
        std::size_t room = siteBodyLimit - body.size();
        std::size_t want = avail < room ? avail : room;
        std::size_t at = body.size();
        body.resize(at + want);
        DWORD got = 0;
        if (!WinHttpReadData(request.h, body.data() + at, static_cast<DWORD>(want), &got)) return r;
        body.resize(at + got);
        if (body.size() >= siteBodyLimit) break;
        if (got == 0) break;
    }
    r.ok = true;
    r.status = static_cast<long>(status);
    r.body = std::move(body);
    return r;
}

}  // namespace

std::string edgePath() {
    for (const wchar_t* base : {L"ProgramFiles(x86)", L"ProgramFiles", L"LocalAppData"}) {
        std::string dir = env(base);
        if (dir.empty()) continue;
        std::string path = join(join(join(join(dir, "Microsoft"), "Edge"), "Application"), "msedge.exe");
        if (exists(wide(path))) return path;
    }
    return {};
}

std::string localDir() {
    std::string base = env(L"LocalAppData");
    return join(base.empty() ? tempDir() : base, appInfo.ID);
}

std::string roamingDir() {
    std::string base = env(L"AppData");
    return base.empty() ? tempDir() : base;
}

std::string documentsDir() {
    const auto& fns = systemFns();
    PWSTR path = nullptr;
    if (fns.shGetKnownFolderPath &&
        fns.shGetKnownFolderPath(documentsFolder, 0, nullptr, &path) == 0 && path) {
        std::string dir = narrow(std::wstring_view(path, wcsnlen(path, 32768)));
        if (fns.coTaskMemFree) fns.coTaskMemFree(path);
        return dir;
    }
    // The call may hand back memory even when it fails; it is the caller's to free.
    if (path && fns.coTaskMemFree) fns.coTaskMemFree(path);
    std::string profile = env(L"USERPROFILE");
    return profile.empty() ? std::string("Documents") : join(profile, "Documents");
}

void messageBox(const std::string& text) {
    const auto& fns = systemFns();
    if (!fns.messageBoxW) return;
    // MB_OK | MB_ICONINFORMATION | MB_RIGHT | MB_RTLREADING: the text is Hebrew.
    const UINT style = 1572928;
    fns.messageBoxW(nullptr, wide(text).c_str(), wide(appInfo.Title).c_str(), style);
}

bool openApp(const std::string& url, int width, int height, bool fallBack) {
    std::string edge = edgePath();
    if (!edge.empty()) {
        std::vector<std::string> args = {
            "--app=" + url,
            "--user-data-dir=" + join(localDir(), "window"),
            "--no-first-run",
            "--no-default-browser-check",
            "--disable-features=Translate",
            "--autoplay-policy=no-user-gesture-required",
            "--window-size=" + std::to_string(width) + "," + std::to_string(height),
        };
        if (start(edge, args, false)) return true;
    }
    if (fallBack) openBrowser(url);
    return false;
}

void openBrowser(const std::string& url) { shellOpen(url); }

void openFile(const std::string& path) { shellOpen(path); }

void selectInFolder(const std::string& path) { start("explorer.exe", {"/select,", path}, false); }

void randomBytes(unsigned char* buf, std::size_t n) {
    while (n > 0) {
        ULONG chunk = n > 0x10000000 ? 0x10000000 : static_cast<ULONG>(n);
        // The token guards every request; carrying on with bytes that are not random would
        // hand the door key to any page that guesses it.
        if (BCryptGenRandom(nullptr, buf, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) std::abort();
        buf += chunk;
        n -= chunk;
    }
}

bool runningAsRoot() { return false; }

runEnd runHidden(const std::string& program, const std::vector<std::string>& args, int timeoutMs) {
    // The browser starts helper processes of its own; a job holds them all, so that the deadline
    // ends every one and none is left holding the print profile.
    handle job(CreateJobObjectW(nullptr, nullptr));
    if (job.h) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    HANDLE p = nullptr, t = nullptr;
    if (!start(program, args, true, &p, &t)) return runEnd::notStarted;
    handle process(p), thread(t);
    bool held = job.h && AssignProcessToJobObject(job.h, process.h);
    ResumeThread(thread.h);

    runEnd end = runEnd::finished;
    if (WaitForSingleObject(process.h, timeoutMs < 0 ? 0 : static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
        if (held) TerminateJobObject(job.h, 1);
        else TerminateProcess(process.h, 1);
        WaitForSingleObject(process.h, 5000);
        end = runEnd::killed;
    }
    // Closing the job ends whatever helpers outlived the browser itself.
    return end;
}

fileResult writeFlushed(const std::string& path, std::string_view bytes, bool exclusive) {
    std::wstring w = wide(path);
    handle f(CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, exclusive ? CREATE_NEW : CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f.h) return failed(GetLastError());
    DWORD code = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        DWORD chunk = bytes.size() - at > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size() - at);
        DWORD wrote = 0;
        if (!WriteFile(f.h, bytes.data() + at, chunk, &wrote, nullptr)) {
            code = GetLastError();
            break;
        }
        at += wrote;
    }
    if (!code && !FlushFileBuffers(f.h)) code = GetLastError();
    if (code) {
        // A file cut short is worse than none: the caller writes it again or reports the error.
        CloseHandle(f.h);
        f.h = nullptr;
        DeleteFileW(w.c_str());
        return failed(code);
    }
    CloseHandle(f.h);
    f.h = nullptr;
    return {true, false, {}};
}

fileResult replaceFile(const std::string& from, const std::string& to) {
    std::wstring src = wide(from), dst = wide(to);
    DWORD code = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (attempt) Sleep(50);
        if (MoveFileExW(src.c_str(), dst.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return {true, false, {}};
        code = GetLastError();
        if (!heldByAnother(code)) break;
    }
    return failed(code);
}

fileResult moveNoReplace(const std::string& from, const std::string& to) {
    std::wstring src = wide(from), dst = wide(to);
    DWORD code = 0;
    // A virus scanner or a sync client may hold the fresh file for a moment, as in replaceFile.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (attempt) Sleep(50);
        if (MoveFileExW(src.c_str(), dst.c_str(), MOVEFILE_WRITE_THROUGH)) return {true, false, {}};
        code = GetLastError();
        if (!heldByAnother(code)) break;
    }
    return failed(code);
}

bool makeDirs(const std::string& path) {
    std::wstring w = wide(path);
    while (w.size() > 1 && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
    if (w.empty()) return false;
    if (isDir(w)) return true;
    std::size_t cut = w.find_last_of(L"\\/");
    if (cut != std::wstring::npos && cut > 0) {
        std::wstring parent = w.substr(0, cut);
        // A drive ("C:") or the root of a share is never made here.
        if (!(parent.size() == 2 && parent[1] == L':')) makeDirs(narrow(parent));
    }
    CreateDirectoryW(w.c_str(), nullptr);
    return isDir(w);
}

void prepareListener(std::uintptr_t nativeSocket) {
    SOCKET s = static_cast<SOCKET>(nativeSocket);
    // Without this any program could bind the same address and take the teacher's requests.
    BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    // A browser started by us must not inherit the port and keep it after we end.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
}

siteReply siteGet(const std::string& url, int timeoutMs) {
    // The exchange runs on a thread of its own so that the caller's deadline holds for the whole
    // of it, redirects included; a late exchange finishes by its own time limits and is dropped.
    struct call {
        std::mutex lock;
        std::condition_variable doneCV;
        bool done = false;
        siteReply reply;
    };
    auto c = std::make_shared<call>();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    try {
        std::thread([c, url, deadline] {
            siteReply r = exchange(url, deadline);
            std::lock_guard<std::mutex> g(c->lock);
            c->reply = std::move(r);
            c->done = true;
            c->doneCV.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return {};
    }
    std::unique_lock<std::mutex> g(c->lock);
    if (!c->doneCV.wait_until(g, deadline, [&] { return c->done; })) return {};
    return std::move(c->reply);
}

// ---- Added with the transport's hardening ----

void raiseFileLimit() {
    // Sockets and files have no small per-process limit on Windows.
}

void tuneMemory() {
    // The Windows heap returns large blocks to the system by itself.
}

void releaseMemory() {}

std::vector<std::string> commandArguments(int, char**) {
    // The C runtime's argv is in the ANSI code page, which cannot hold a Hebrew path: the wide
    // command line is split here by the runtime's own rules.
    const wchar_t* p = GetCommandLineW();
    std::vector<std::string> out;
    // The program's name ends at the first blank outside quotes; no escapes apply to it.
    bool quoted = false;
    for (; *p && (quoted || (*p != L' ' && *p != L'\t')); ++p)
        if (*p == L'"') quoted = !quoted;
    for (;;) {
        while (*p == L' ' || *p == L'\t') ++p;
        if (!*p) return out;
        std::wstring arg;
        quoted = false;
        for (; *p && (quoted || (*p != L' ' && *p != L'\t'));) {
            std::size_t slashes = 0;
            while (*p == L'\\') ++slashes, ++p;
            if (*p == L'"') {
                arg.append(slashes / 2, L'\\');
                if (slashes % 2) {
                    arg += L'"';
                } else if (quoted && p[1] == L'"') {
                    arg += L'"';
                    ++p;
                } else {
                    quoted = !quoted;
                }
                ++p;
            } else {
                arg.append(slashes, L'\\');
                if (*p && (quoted || (*p != L' ' && *p != L'\t'))) arg += *p++;
            }
        }
        out.push_back(narrow(arg));
    }
}

fileStamp stampOf(const std::string& path) {
    HANDLE h = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return {};
    auto wide64 = [](DWORD hi, DWORD lo) { return (static_cast<std::uint64_t>(hi) << 32) | lo; };
    return {true, info.dwVolumeSerialNumber, wide64(info.nFileIndexHigh, info.nFileIndexLow),
            wide64(info.nFileSizeHigh, info.nFileSizeLow),
            wide64(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)};
}


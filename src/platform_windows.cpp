// The Windows side of platform.h: the shell, the known folders, hidden processes and the job that
// kills a deadline run with its children, durable files, the system's random source and the
// site's HTTPS client on WinHTTP. Paths are UTF-8 at the interface and UTF-16 at the system.
// Beside the system's core (kernel32, the C runtime, the sockets) every library is loaded by
// name from the system folder when first needed: a link-time import of a library that is not
// one of the system's known ones is looked up in the program's own folder first, and that folder
// is often Downloads, where a web page may have left a file of the same name.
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
#include <mswsock.h>
#include <iphlpapi.h>
#include <shellscalingapi.h>
#include <algorithm>
#include <cwctype>
#include <vector>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "identity.h"
#include "cmdline.h"
#include "longpath.h"
#include "messages.h"
#include "platform.h"
#include "windowsize.h"

namespace {

// Every library loaded later, by us or by a system library on our behalf, comes from the system
// folder only; set before any other initialisation of the program can load one.
[[gnu::constructor(101)]] void systemFolderLibrariesOnly() {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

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

// The program's identity on the taskbar and in jump lists; the installer gives its shortcuts and
// the backup files' type the same text.
constexpr const wchar_t* appUserModelID = L"Arvendel.Tarsilo";

// Gives the path for a file call in the long form, so that no path fails for being longer than
// 260 characters; a path the rules cannot rewrite as it stands (relative, or with "." parts) is
// made absolute by the system first, as the call itself would have done. Device names and what
// the system cannot make absolute pass unchanged.
std::wstring widePath(const std::wstring& path) {
    std::wstring form = longPathForm<wchar_t>(path);
    if (!form.empty() || path.empty()) return form.empty() ? path : form;
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    DWORD got = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) return path;
    full.resize(got);
    form = longPathForm<wchar_t>(full);
    return form.empty() ? full : form;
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

bool exists(const std::wstring& path) {
    return GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isDir(const std::wstring& path) {
    DWORD a = GetFileAttributesW(widePath(path).c_str());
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

// Gives why a file call failed: in the teacher's words where the teacher can act on it.
std::string reasonText(DWORD code) {
    switch (code) {
    case ERROR_ACCESS_DENIED: return msg::writeBlocked;
    case ERROR_WRITE_PROTECT: return msg::readOnlyDisk;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return msg::diskFull;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return msg::fileBusy;
    default: return errorText(code);
    }
}

fileResult failed(DWORD code) {
    fileResult r;
    r.exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    r.text = reasonText(code);
    return r;
}

// The system functions outside the core, bound by name on first use. A function-local static is
// made once even when two threads ask at the same moment. Each library is loaded from the system
// folder only, so that a file of the same name beside the program is never picked up.
struct systemFunctions {
    int(WINAPI* messageBoxW)(HWND, LPCWSTR, LPCWSTR, UINT) = nullptr;
    BOOL(WINAPI* allowSetForegroundWindow)(DWORD) = nullptr;
    HRESULT(WINAPI* shGetKnownFolderPath)(const GUID&, DWORD, HANDLE, PWSTR*) = nullptr;
    void(WINAPI* coTaskMemFree)(LPVOID) = nullptr;
    BOOL(WINAPI* shellExecuteExW)(SHELLEXECUTEINFOW*) = nullptr;
    HRESULT(WINAPI* coInitializeEx)(LPVOID, DWORD) = nullptr;
    void(WINAPI* coUninitialize)() = nullptr;
    LSTATUS(WINAPI* regGetValueW)(HKEY, LPCWSTR, LPCWSTR, DWORD, LPDWORD, PVOID, LPDWORD) = nullptr;
    NTSTATUS(WINAPI* bcryptGenRandom)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG) = nullptr;
    BOOL(WINAPI* getCursorPos)(LPPOINT) = nullptr;
    HMONITOR(WINAPI* monitorFromPoint)(POINT, DWORD) = nullptr;
    BOOL(WINAPI* getMonitorInfoW)(HMONITOR, LPMONITORINFO) = nullptr;
    HRESULT(WINAPI* getDpiForMonitor)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*) = nullptr;
    DWORD(WINAPI* getExtendedTcpTable)(PVOID, PDWORD, BOOL, ULONG, TCP_TABLE_CLASS, ULONG) = nullptr;
    HRESULT(WINAPI* setAppID)(PCWSTR) = nullptr;
};

template <typename F>
void bind(F& fn, const wchar_t* library, const char* name) {
    HMODULE m = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (m) fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

// Gives one address family's table of TCP sockets (all of them, or the listeners) with their
// owning processes, or nothing when the system does not give it. Sockets come and go between asking
// the size and reading, so the buffer is made a little larger than asked and the read tried again
// when it still is short.
using tcpTableFunction = DWORD(WINAPI*)(PVOID, PDWORD, BOOL, ULONG, TCP_TABLE_CLASS, ULONG);
std::vector<unsigned char> tcpTable(tcpTableFunction get, ULONG family, TCP_TABLE_CLASS kind) {
    std::vector<unsigned char> buf;
    if (!get) return buf;
    DWORD n = 0;
    for (int tries = 0; tries < 4; ++tries) {
        DWORD r = get(buf.empty() ? nullptr : buf.data(), &n, FALSE, family, kind, 0);
        if (r == NO_ERROR) return buf;
        if (r != ERROR_INSUFFICIENT_BUFFER) return {};
        buf.resize(n + 4096);
        n = static_cast<DWORD>(buf.size());
    }
    return {};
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
        bind(f.allowSetForegroundWindow, L"user32.dll", "AllowSetForegroundWindow");
        bind(f.regGetValueW, L"advapi32.dll", "RegGetValueW");
        bind(f.bcryptGenRandom, L"bcrypt.dll", "BCryptGenRandom");
        bind(f.getCursorPos, L"user32.dll", "GetCursorPos");
        bind(f.monitorFromPoint, L"user32.dll", "MonitorFromPoint");
        bind(f.getMonitorInfoW, L"user32.dll", "GetMonitorInfoW");
        bind(f.getDpiForMonitor, L"shcore.dll", "GetDpiForMonitor");
        bind(f.getExtendedTcpTable, L"iphlpapi.dll", "GetExtendedTcpTable");
        bind(f.setAppID, L"shell32.dll", "SetCurrentProcessExplicitAppUserModelID");
        return f;
    }();
    return fns;
}

// The HTTPS client, bound apart from the rest: only a check of the site loads it.
struct webFunctions {
    HINTERNET(WINAPI* open)(LPCWSTR, DWORD, LPCWSTR, LPCWSTR, DWORD) = nullptr;
    HINTERNET(WINAPI* connect)(HINTERNET, LPCWSTR, INTERNET_PORT, DWORD) = nullptr;
    HINTERNET(WINAPI* openRequest)(HINTERNET, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR*, DWORD) = nullptr;
    BOOL(WINAPI* setTimeouts)(HINTERNET, int, int, int, int) = nullptr;
    BOOL(WINAPI* crackUrl)(LPCWSTR, DWORD, DWORD, LPURL_COMPONENTS) = nullptr;
    BOOL(WINAPI* sendRequest)(HINTERNET, LPCWSTR, DWORD, LPVOID, DWORD, DWORD, DWORD_PTR) = nullptr;
    BOOL(WINAPI* receiveResponse)(HINTERNET, LPVOID) = nullptr;
    BOOL(WINAPI* queryHeaders)(HINTERNET, DWORD, LPCWSTR, LPVOID, LPDWORD, LPDWORD) = nullptr;
    BOOL(WINAPI* queryDataAvailable)(HINTERNET, LPDWORD) = nullptr;
    BOOL(WINAPI* readData)(HINTERNET, LPVOID, DWORD, LPDWORD) = nullptr;
    BOOL(WINAPI* closeHandle)(HINTERNET) = nullptr;
    bool all() const {
        return open && connect && openRequest && setTimeouts && crackUrl && sendRequest && receiveResponse &&
               queryHeaders && queryDataAvailable && readData && closeHandle;
    }
};

const webFunctions& webFns() {
    static const webFunctions fns = [] {
        webFunctions f;
        const wchar_t* lib = L"winhttp.dll";
        bind(f.open, lib, "WinHttpOpen");
        bind(f.connect, lib, "WinHttpConnect");
        bind(f.openRequest, lib, "WinHttpOpenRequest");
        bind(f.setTimeouts, lib, "WinHttpSetTimeouts");
        bind(f.crackUrl, lib, "WinHttpCrackUrl");
        bind(f.sendRequest, lib, "WinHttpSendRequest");
        bind(f.receiveResponse, lib, "WinHttpReceiveResponse");
        bind(f.queryHeaders, lib, "WinHttpQueryHeaders");
        bind(f.queryDataAvailable, lib, "WinHttpQueryDataAvailable");
        bind(f.readData, lib, "WinHttpReadData");
        bind(f.closeHandle, lib, "WinHttpCloseHandle");
        return f;
    }();
    return fns;
}

// {3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}
const GUID roamingFolder = {0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
// {F1B32785-6FBA-4FCF-9D55-7B8E7F157091}
const GUID localFolder = {0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};

// {FDD39AD0-238F-46AF-ADB4-6C85480369C7}
const GUID documentsFolder = {0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};

// Gives a known folder of the user's, or empty text when the shell cannot name it.
std::string knownFolder(const GUID& id) {
    const auto& fns = systemFns();
    if (!fns.shGetKnownFolderPath) return {};
    PWSTR path = nullptr;
    std::string dir;
    if (fns.shGetKnownFolderPath(id, 0, nullptr, &path) == 0 && path)
        dir = narrow(std::wstring_view(path, wcsnlen(path, 32768)));
    // The call may hand back memory even when it fails; it is the caller's to free.
    if (path && fns.coTaskMemFree) fns.coTaskMemFree(path);
    return dir;
}

// Gives the system folder (System32), or empty text.
std::wstring systemDir() {
    wchar_t buf[MAX_PATH];
    UINT n = GetSystemDirectoryW(buf, MAX_PATH);
    return n && n < MAX_PATH ? std::wstring(buf, n) : std::wstring();
}

// Gives the full path of a program named without a folder, looked up in the system folders and
// then on PATH: never in the program's own folder or the current one, where anyone who can drop
// a file would be run instead, and a folder a setup program put first on PATH does not stand in
// for the system's own rundll32 or explorer.
std::wstring findProgram(const std::wstring& name) {
    if (name.find_first_of(L"\\/:") != std::wstring::npos) return name;
    std::wstring sys = systemDir();
    if (!sys.empty() && exists(sys + L"\\" + name)) return sys + L"\\" + name;
    wchar_t buf[MAX_PATH];
    UINT n = GetWindowsDirectoryW(buf, MAX_PATH);
    if (n && n < MAX_PATH) {
        std::wstring full = std::wstring(buf, n) + L"\\" + name;
        if (exists(full)) return full;
    }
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

    // Started in the system folder: a child that inherited our current folder would keep a USB
    // stick the program was started from in use for as long as its window is open.
    std::wstring sys = systemDir();
    // A window we open may come to the front, with the right we hold for a moment after the teacher
    // started us or after a copy started second handed it to us (allowForeground). Edge may pass
    // the window to a browser process it already runs, so the right goes to any process.
    const auto& fns = systemFns();
    if (!hidden && fns.allowSetForegroundWindow) fns.allowSetForegroundWindow(ASFW_ANY);
    PROCESS_INFORMATION pi{};
    BOOL ok = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, inherit, flags, nullptr,
                             sys.empty() ? nullptr : sys.c_str(), &si.StartupInfo, &pi);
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

// The shell opens still under way. The count lives on the heap and is never freed, since an open
// that outlasts the wait at exit may still count itself down after the statics are gone.
struct shellOpens {
    std::mutex lock;
    std::condition_variable doneCV;
    int running = 0;
};

shellOpens& pendingOpens() {
    static auto* opens = new shellOpens;
    return *opens;
}

// At exit the system ends every other thread: a second start hands its window to the shell and
// ends at once, so the open it started is given a few seconds to be done first.
struct waitForOpens {
    ~waitForOpens() {
        auto& p = pendingOpens();
        std::unique_lock<std::mutex> g(p.lock);
        p.doneCV.wait_for(g, std::chrono::seconds(10), [&] { return p.running == 0; });
    }
} const atExit;

// Hands an address or a file to the handler Windows has for it, shown in a normal window. We are
// a background process, which Windows keeps from pushing windows to the front, so the started
// program is given the right to come forward, as far as we hold it ourselves. The call runs on a
// thread of its own so that the caller never waits, and in the system folder, so that the opened
// program does not inherit ours.
void shellOpen(const std::string& target) {
    const auto& fns = systemFns();
    if (!fns.shellExecuteExW) {
        start("rundll32.exe", {"url.dll,FileProtocolHandler", target}, false);
        return;
    }
    auto& pending = pendingOpens();
    {
        std::lock_guard<std::mutex> g(pending.lock);
        ++pending.running;
    }
    auto done = [&pending] {
        std::lock_guard<std::mutex> g(pending.lock);
        --pending.running;
        pending.doneCV.notify_all();
    };
    try {
        std::thread([w = wide(target), &fns, done] {
            // The shell may use COM; it asks for a single-threaded apartment.
            HRESULT com = fns.coInitializeEx ? fns.coInitializeEx(nullptr, COINIT_APARTMENTTHREADED |
                                                                               COINIT_DISABLE_OLE1DDE)
                                             : E_FAIL;
            if (fns.allowSetForegroundWindow) fns.allowSetForegroundWindow(ASFW_ANY);
            std::wstring sys = systemDir();
            SHELLEXECUTEINFOW info{};
            info.cbSize = sizeof info;
            // NOASYNC: the thread ends right after the call, so the call must be done by then.
            info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
            info.lpFile = w.c_str();
            info.lpDirectory = sys.empty() ? nullptr : sys.c_str();
            info.nShow = SW_SHOWNORMAL;
            if (fns.shellExecuteExW(&info) && info.hProcess) {
                // A program that was not running yet is named now: it may come forward itself.
                if (fns.allowSetForegroundWindow) fns.allowSetForegroundWindow(GetProcessId(info.hProcess));
                CloseHandle(info.hProcess);
            }
            if (SUCCEEDED(com) && fns.coUninitialize) fns.coUninitialize();
            done();
        }).detach();
    } catch (const std::system_error&) {
        done();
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
        if (h) webFns().closeHandle(h);
    }
};

// One GET with every blocking step limited to what is left until the deadline.
siteReply exchange(const std::string& url, std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    siteReply r;
    const auto& web = webFns();
    if (!web.all()) return r;
    auto left = [&]() -> int {
        auto ms = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        return ms > 0 ? static_cast<int>(ms) : 0;
    };
    auto limit = [&](HINTERNET h) {
        int ms = left();
        return ms > 0 && web.setTimeouts(h, ms, ms, ms, ms);
    };

    std::wstring wurl = wide(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!web.crackUrl(wurl.c_str(), static_cast<DWORD>(wurl.size()), 0, &parts)) return r;
    if (parts.nScheme != INTERNET_SCHEME_HTTPS && parts.nScheme != INTERNET_SCHEME_HTTP) return r;
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                        std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    // The system's proxy settings apply, as they do for every program on a school's network.
    internet session(web.open(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session.h) {
        session.h = web.open(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0);
    }
    if (!session.h || !limit(session.h)) return r;
    internet connection(web.connect(session.h, host.c_str(), parts.nPort, 0));
    if (!connection.h) return r;
    DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    internet request(web.openRequest(connection.h, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!request.h || !limit(request.h)) return r;
    // Redirects are followed by WinHTTP itself; its default policy refuses only a step down from
    // https to plain http, which would hand the announcements to anyone on the way.
    const wchar_t* headers = L"Cache-Control: no-cache\r\n";
    if (!web.sendRequest(request.h, headers, static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return r;
    if (!limit(request.h) || !web.receiveResponse(request.h, nullptr)) return r;

    DWORD status = 0, size = sizeof status;
    if (!web.queryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return r;
    // A proxy that wants a login let nothing through: the site was not reached.
    if (status == HTTP_STATUS_PROXY_AUTH_REQ) return r;
    std::string body;
    for (;;) {
        DWORD avail = 0;
        if (!limit(request.h) || !web.queryDataAvailable(request.h, &avail)) return r;
        if (avail == 0) break;
        std::size_t room = siteBodyLimit - body.size();
        std::size_t want = avail < room ? avail : room;
        std::size_t at = body.size();
        body.resize(at + want);
        DWORD got = 0;
        if (!web.readData(request.h, body.data() + at, static_cast<DWORD>(want), &got)) return r;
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
    // Where Edge's own setup says it put it, for the user and then for the machine, in either
    // view of the registry: Edge's setup is a 32-bit program on 64-bit Windows.
    const auto& fns = systemFns();
    const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        for (DWORD view : {DWORD(0), DWORD(RRF_SUBKEY_WOW6432KEY)}) {
            if (!fns.regGetValueW) break;
            std::wstring value(MAX_PATH, L'\0');
            DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
            LSTATUS got = fns.regGetValueW(root, key, nullptr, RRF_RT_REG_SZ | view, nullptr,
                                           value.data(), &bytes);
            if (got == ERROR_MORE_DATA && bytes < 65536) {
                value.assign(bytes / sizeof(wchar_t) + 1, L'\0');
                bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
                got = fns.regGetValueW(root, key, nullptr, RRF_RT_REG_SZ | view, nullptr,
                                       value.data(), &bytes);
            }
            // A REG_EXPAND_SZ value comes back as plain text with its %settings% filled in.
            if (got != ERROR_SUCCESS) continue;
            value.resize(wcsnlen(value.c_str(), value.size()));
            if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"')
                value = value.substr(1, value.size() - 2);
            // Only a full path to a file: a bare name would be looked up where anyone can drop one.
            if (!longPathForm<wchar_t>(value).empty() && exists(value) && !isDir(value)) return narrow(value);
        }
    }
    // The stable channel in its usual folders, then the test channels a school may have instead.
    for (const char* channel : {"Edge", "Edge Beta", "Edge Dev", "Edge SxS"}) {
        for (const wchar_t* base : {L"ProgramFiles(x86)", L"ProgramFiles", L"LocalAppData"}) {
            std::string dir = env(base);
            if (dir.empty()) continue;
            std::string path = join(join(join(join(dir, "Microsoft"), channel), "Application"), "msedge.exe");
            if (exists(wide(path))) return path;
        }
    }
    return {};
}

namespace {

// Copies a file without replacing one, flushes the copy to the disk and reads both back: true
// only when the copy holds the same bytes.
bool copyChecked(const std::wstring& from, const std::wstring& to) {
    if (!CopyFileW(widePath(from).c_str(), widePath(to).c_str(), TRUE)) return false;
    {
        handle f(CreateFileW(widePath(to).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!f.h || !FlushFileBuffers(f.h)) return false;
    }
    auto read = [](const std::wstring& path, std::string& out) {
        handle f(CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                             nullptr));
        if (!f.h) return false;
        char buf[65536];
        DWORD got = 0;
        while (ReadFile(f.h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
        return true;
    };
    std::string a, b;
    if (!read(from, a) || !read(to, b) || a != b) {
        DeleteFileW(widePath(to).c_str());
        return false;
    }
    return true;
}

// Copies the folder's files and subfolders into to, leaving every file that is already there;
// names in skip are left out. Gives whether every file was copied and checked; done collects
// the sources, to be removed once all of them are safe.
bool copyTree(const std::wstring& from, const std::wstring& to, std::initializer_list<const wchar_t*> skip,
              std::vector<std::wstring>& done) {
    CreateDirectoryW(widePath(to).c_str(), nullptr);
    if (!isDir(to)) return false;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(widePath(from + L"\\*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool all = true;
    std::vector<std::wstring> last;
    do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        bool skipped = false;
        for (const wchar_t* s : skip) skipped = skipped || _wcsicmp(s, name.c_str()) == 0;
        if (skipped) continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            all = false;  // a link is not followed out of the folder, and so not removed either
        } else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            all = copyTree(from + L"\\" + name, to + L"\\" + name, {}, done) && all;
        } else if (_wcsicmp(name.c_str(), L"data.json") == 0) {
            last.push_back(name);
        } else if (exists(to + L"\\" + name)) {
            all = false;
        } else if (copyChecked(from + L"\\" + name, to + L"\\" + name)) {
            done.push_back(from + L"\\" + name);
        } else {
            all = false;
        }
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    // The document last: its presence in the new place is what ends the move, so a move cut
    // short is taken up again on the next start.
    for (const auto& name : last) {
        if (copyChecked(from + L"\\" + name, to + L"\\" + name)) done.push_back(from + L"\\" + name);
        else all = false;
    }
    return all;
}

// Programs of ours before this one kept the data folder in the temporary folder when the system
// named no AppData folder, where Disk Cleanup empties it. Moves it once into the new place, when
// the new place holds no document yet and the old one does; the old files are removed only once
// every one of them has its checked copy. The browser's profiles, which lived beside them and
// are made anew, stay behind.
void moveOldDataFolder(const std::string& newBase) {
    static std::mutex lock;
    std::lock_guard<std::mutex> g(lock);
    std::wstring old = wide(join(tempDir(), appInfo.ID)), now = wide(join(newBase, appInfo.ID));
    if (_wcsicmp(old.c_str(), now.c_str()) == 0) return;
    if (exists(now + L"\\data.json") || !exists(old + L"\\data.json")) return;
    std::vector<std::wstring> done;
    CreateDirectoryW(widePath(wide(newBase)).c_str(), nullptr);
    if (!copyTree(old, now, {L"window", L"print"}, done)) return;
    for (const auto& f : done) DeleteFileW(widePath(f).c_str());
    // Folders emptied by the move go too, deepest first; a folder still holding something stays.
    for (const auto& f : done) {
        for (std::wstring dir = f.substr(0, f.find_last_of(L'\\')); dir.size() >= old.size();
             dir.resize(dir.find_last_of(L'\\'))) {
            if (!RemoveDirectoryW(widePath(dir).c_str()) || dir.size() == old.size()) break;
        }
    }
}

// Gives where a window of at most width x height opens: on the monitor under the mouse, where
// the teacher has just clicked, fitted to its work area (the screen less the taskbar). Nothing
// when the system cannot tell, and the browser then places the window itself.
std::optional<windowBox> windowFor(int width, int height) {
    const auto& fns = systemFns();
    if (!fns.monitorFromPoint || !fns.getMonitorInfoW) return std::nullopt;
    POINT at{0, 0};
    if (!fns.getCursorPos || !fns.getCursorPos(&at)) at = {0, 0};
    HMONITOR monitor = fns.monitorFromPoint(at, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!monitor || !fns.getMonitorInfoW(monitor, &info)) return std::nullopt;
    // The program is aware of each monitor's scale (its manifest says so), so the work area comes
    // in the screen's own pixels, and the browser reads its switches at 100 %.
    UINT dpiX = 96, dpiY = 96;
    if (!fns.getDpiForMonitor || fns.getDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) != S_OK) dpiX = 96;
    const RECT& r = info.rcWork;
    return fitWindow({r.left, r.top, r.right, r.bottom}, static_cast<int>(dpiX), width, height);
}

}  // namespace

std::string localDir() {
    std::string base = env(L"LocalAppData");
    if (base.empty()) base = knownFolder(localFolder);
    return join(base.empty() ? tempDir() : base, appInfo.ID);
}

std::string roamingDir() {
    std::string base = env(L"AppData");
    if (!base.empty()) return base;
    base = knownFolder(roamingFolder);
    if (base.empty()) return tempDir();
    moveOldDataFolder(base);
    return base;
}

std::string documentsDir() {
    std::string dir = knownFolder(documentsFolder);
    if (!dir.empty()) return dir;
    std::string profile = env(L"USERPROFILE");
    return profile.empty() ? std::string("Documents") : join(profile, "Documents");
}

void messageBox(const std::string& text) {
    const auto& fns = systemFns();
    if (!fns.messageBoxW) return;
    // MB_OK | MB_ICONINFORMATION | MB_RIGHT | MB_RTLREADING: the text is Hebrew.
    const UINT style = 1572928;
    // The box is the program's only window of its own: on the taskbar it goes with the shortcuts,
    // which carry the same identity.
    if (fns.setAppID) fns.setAppID(appUserModelID);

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
            // A minimized window, or one covered by Word, must keep talking to us.
            "--disable-background-timer-throttling",
            "--disable-renderer-backgrounding",
            "--disable-backgrounding-occluded-windows",
        };
        // Read by the browser only as it starts: a window opened into a browser already running
        // on the profile is placed by the browser, as before.
        std::optional<windowBox> box = windowFor(width, height);
        if (box) {
            args.push_back("--window-size=" + std::to_string(box->width) + "," + std::to_string(box->height));
            args.push_back("--window-position=" + std::to_string(box->x) + "," + std::to_string(box->y));
        } else {
            args.push_back("--window-size=" + std::to_string(width) + "," + std::to_string(height));
        }
        if (start(edge, args, false)) return true;
    }
    if (fallBack) openBrowser(url);
    return false;
}

bool allowForeground(int port) {
    const auto& fns = systemFns();
    if (!fns.getExtendedTcpTable || !fns.allowSetForegroundWindow) return false;
    std::vector<unsigned char> buf = tcpTable(fns.getExtendedTcpTable, AF_INET, TCP_TABLE_OWNER_PID_LISTENER);
    if (buf.empty()) return false;
    const auto& table = *reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buf.data());
    for (DWORD i = 0; i < table.dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table.table[i];
        if (ntohs(static_cast<u_short>(row.dwLocalPort)) != port) continue;
        if (row.dwLocalAddr != htonl(INADDR_LOOPBACK) && row.dwLocalAddr != htonl(INADDR_ANY)) continue;
        // A system that does not name the owner (Wine) gets the right for whoever comes first,
        // which, a moment after the teacher's double-click, is the copy we are about to ask.
        fns.allowSetForegroundWindow(row.dwOwningPid ? row.dwOwningPid : ASFW_ANY);
        return true;
    }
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
        const auto& fns = systemFns();
        if (!fns.bcryptGenRandom || fns.bcryptGenRandom(nullptr, buf, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
            std::abort();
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
    std::wstring w = widePath(wide(path));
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
    std::wstring src = widePath(wide(from)), dst = widePath(wide(to));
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
    std::wstring src = widePath(wide(from)), dst = widePath(wide(to));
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
    CreateDirectoryW(widePath(w).c_str(), nullptr);
    return isDir(w);
}

pathKind kindOf(const std::string& path, bool follow) {
    std::wstring w = widePath(wide(path));
    DWORD a = GetFileAttributesW(w.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? pathKind::missing : pathKind::unknown;
    }
    if (follow && (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        HANDLE h = CreateFileW(w.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            DWORD code = GetLastError();
            return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? pathKind::missing
                                                                                : pathKind::unknown;
        }
        BY_HANDLE_FILE_INFORMATION info;
        bool ok = GetFileInformationByHandle(h, &info) != 0;
        CloseHandle(h);
        if (!ok) return pathKind::unknown;
        a = info.dwFileAttributes;
    }
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? pathKind::folder : pathKind::file;
}

std::vector<std::string> folderNames(const std::string& folder) {
    // The C runtime's folder listing makes the path absolute in a buffer of 260 characters and
    // fails past it, long form or not; the system's own listing takes the long form.
    std::vector<std::string> names;
    std::wstring pattern = widePath(wide(folder));
    if (pattern.empty()) return names;
    if (pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW e;
    HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &e, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring_view n = e.cFileName;
        if (n != L"." && n != L"..") names.push_back(narrow(n));
    } while (FindNextFileW(h, &e));
    FindClose(h);
    return names;
}

bool removePath(const std::string& path) {
    std::wstring w = widePath(wide(path));
    DWORD a = GetFileAttributesW(w.c_str());
    // A link to a folder is a folder entry of its own, removed as one without touching its target.
    bool folder = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
    if (folder ? RemoveDirectoryW(w.c_str()) : DeleteFileW(w.c_str())) return true;
    DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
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
    HANDLE h = CreateFileW(widePath(wide(path)).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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


// Asio accepts connections through AcceptEx and GetAcceptExSockaddrs, which live in mswsock.dll:
// linked the usual way, Windows would look for that library in the program's own folder before
// System32, where a web page may have dropped one. Both are reached instead through ws2_32's
// WSAIoctl, which gives the provider's own functions, so nothing is imported from mswsock.
namespace {
LPFN_ACCEPTEX acceptExFn = nullptr;
LPFN_GETACCEPTEXSOCKADDRS acceptAddrsFn = nullptr;
std::once_flag acceptExOnce, acceptAddrsOnce;

template <class F>
void extension(SOCKET s, GUID id, F& fn) {
    DWORD got = 0;
    F found = nullptr;
    if (WSAIoctl(s, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &found, sizeof found, &got, nullptr,
                 nullptr) == 0)
        fn = found;
}
}  // namespace

extern "C" BOOL WINAPI AcceptEx(SOCKET listenSocket, SOCKET acceptSocket, PVOID buffer, DWORD receiveLength,
                                DWORD localLength, DWORD remoteLength, LPDWORD received, LPOVERLAPPED overlapped) {
    std::call_once(acceptExOnce, [&] { extension(listenSocket, WSAID_ACCEPTEX, acceptExFn); });
    if (!acceptExFn) {
        WSASetLastError(WSAEOPNOTSUPP);
        return FALSE;
    }
    return acceptExFn(listenSocket, acceptSocket, buffer, receiveLength, localLength, remoteLength, received,
                      overlapped);
}

extern "C" VOID WINAPI GetAcceptExSockaddrs(PVOID buffer, DWORD receiveLength, DWORD localLength, DWORD remoteLength,
                                            struct sockaddr** local, LPINT localSize, struct sockaddr** remote,
                                            LPINT remoteSize) {
    std::call_once(acceptAddrsOnce, [] {
        // The function is the same for every TCP socket of the provider; one asked for a moment.
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET) return;
        extension(s, WSAID_GETACCEPTEXSOCKADDRS, acceptAddrsFn);
        closesocket(s);
    });
    if (acceptAddrsFn) {
        acceptAddrsFn(buffer, receiveLength, localLength, remoteLength, local, localSize, remote, remoteSize);
    } else {
        *local = *remote = nullptr;
        *localSize = *remoteSize = 0;
    }
}

// Files written piece by piece as their bytes arrive (writeFlushed in steps).

fileResult openWriter(fileWriter& w, const std::string& path, bool exclusive) {
    HANDLE f = CreateFileW(widePath(wide(path)).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           exclusive ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return failed(GetLastError());
    w = fileWriter{reinterpret_cast<std::intptr_t>(f), path, exclusive, 0, {}};
    return {true, false, {}};
}

bool writeMore(fileWriter& w, std::string_view bytes) {
    if (!w.error.empty() || w.handle == -1) return false;
    HANDLE f = reinterpret_cast<HANDLE>(w.handle);
    std::size_t at = 0;
    while (at < bytes.size()) {
        DWORD chunk = bytes.size() - at > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size() - at);
        DWORD wrote = 0;
        if (!WriteFile(f, bytes.data() + at, chunk, &wrote, nullptr)) {
            w.error = reasonText(GetLastError());
            return false;
        }
        at += wrote;
    }
    w.size += at;
    return true;
}

fileResult finishWriter(fileWriter& w) {
    if (w.handle == -1) return {false, false, "closed"};
    HANDLE f = reinterpret_cast<HANDLE>(w.handle);
    w.handle = -1;
    DWORD code = 0;
    if (w.error.empty() && !FlushFileBuffers(f)) code = GetLastError();
    CloseHandle(f);
    if (w.error.empty() && !code) return {true, false, {}};
    // A file cut short is worse than none: the caller writes it again or reports the error.
    if (w.exclusive) DeleteFileW(widePath(wide(w.path)).c_str());
    if (!w.error.empty()) return {false, false, w.error};
    return failed(code);
}

void dropWriter(fileWriter& w) {
    if (w.handle == -1) return;
    CloseHandle(reinterpret_cast<HANDLE>(w.handle));
    w.handle = -1;
    DeleteFileW(widePath(wide(w.path)).c_str());
}

fileReader::~fileReader() {
    if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

fileStamp openReader(fileReader& r, const std::string& path) {
    HANDLE h = CreateFileW(widePath(wide(path)).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    if (r.handle != -1) CloseHandle(reinterpret_cast<HANDLE>(r.handle));
    r.handle = reinterpret_cast<std::intptr_t>(h);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    auto wide64 = [](DWORD hi, DWORD lo) { return (static_cast<std::uint64_t>(hi) << 32) | lo; };
    return {true, info.dwVolumeSerialNumber, wide64(info.nFileIndexHigh, info.nFileIndexLow),
            wide64(info.nFileSizeHigh, info.nFileSizeLow),
            wide64(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)};
}

std::ptrdiff_t readAt(fileReader& r, std::uint64_t offset, char* buf, std::size_t n) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD chunk = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n), got = 0;
    if (ReadFile(reinterpret_cast<HANDLE>(r.handle), buf, chunk, &got, &at)) return got;
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

// ---- Who owns the far end of a loopback connection: the owning process of the peer's socket
// in the system's TCP table, and the user of that process's token. ----

#include <iphlpapi.h>

#include <cstring>

namespace {

// The TCP table (iphlpapi) and the token calls (advapi32), bound by name as the rest are, and
// with them this process's own user, read once.
struct peerFunctions {
    DWORD(WINAPI* getExtendedTcpTable)(PVOID, PDWORD, BOOL, ULONG, TCP_TABLE_CLASS, ULONG) = nullptr;
    BOOL(WINAPI* openProcessToken)(HANDLE, DWORD, PHANDLE) = nullptr;
    BOOL(WINAPI* getTokenInformation)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD) = nullptr;
    BOOL(WINAPI* equalSid)(PSID, PSID) = nullptr;
    std::vector<unsigned char> ownUser;  // a TOKEN_USER; empty when it could not be read
};

// Gives the TOKEN_USER of a process, or nothing when its token cannot be opened or read. The
// buffer comes from the heap, so it is aligned for the pointer the record holds.
std::vector<unsigned char> tokenUser(const peerFunctions& f, HANDLE process) {
    HANDLE token = nullptr;
    if (!f.openProcessToken(process, TOKEN_QUERY, &token)) return {};
    DWORD n = 0;
    f.getTokenInformation(token, TokenUser, nullptr, 0, &n);
    std::vector<unsigned char> buf(n);
    bool ok = n >= sizeof(TOKEN_USER) && f.getTokenInformation(token, TokenUser, buf.data(), n, &n);
    CloseHandle(token);
    if (!ok) buf.clear();
    return buf;
}

const peerFunctions& peerFns() {
    static const peerFunctions fns = [] {
        peerFunctions f;
        bind(f.getExtendedTcpTable, L"iphlpapi.dll", "GetExtendedTcpTable");
        bind(f.openProcessToken, L"advapi32.dll", "OpenProcessToken");
        bind(f.getTokenInformation, L"advapi32.dll", "GetTokenInformation");
        bind(f.equalSid, L"advapi32.dll", "EqualSid");
        if (f.openProcessToken && f.getTokenInformation) f.ownUser = tokenUser(f, GetCurrentProcess());
        return f;
    }();
    return fns;
}

// A row's owner once a table has been read: found, or no live row with the peer's ends.
struct peerRow {
    bool found = false;
    DWORD pid = 0;
};

peerRow findPeer(const MIB_TCPTABLE_OWNER_PID& t, std::uint32_t peerAddress, unsigned short peerPort,
                 std::uint32_t ourAddress, unsigned short ourPort) {
    for (DWORD i = 0; i < t.dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = t.table[i];
        // A closed socket waiting out its time belongs to no process any more.
        if (row.dwState == MIB_TCP_STATE_TIME_WAIT) continue;
        if (row.dwLocalAddr == htonl(peerAddress) && ntohs(static_cast<u_short>(row.dwLocalPort)) == peerPort &&
            row.dwRemoteAddr == htonl(ourAddress) && ntohs(static_cast<u_short>(row.dwRemotePort)) == ourPort)
            return {true, row.dwOwningPid};
    }
    return {};
}

// The same in the IPv6 table, where a dual-stack socket's IPv4 connection has mapped addresses.
peerRow findPeer(const MIB_TCP6TABLE_OWNER_PID& t, std::uint32_t peerAddress, unsigned short peerPort,
                 std::uint32_t ourAddress, unsigned short ourPort) {
    auto mapped = [](const UCHAR* a, std::uint32_t v4) {
        static constexpr UCHAR prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        std::uint32_t net = htonl(v4);
        return std::memcmp(a, prefix, 12) == 0 && std::memcmp(a + 12, &net, 4) == 0;
    };
    for (DWORD i = 0; i < t.dwNumEntries; ++i) {
        const MIB_TCP6ROW_OWNER_PID& row = t.table[i];
        if (row.dwState == MIB_TCP_STATE_TIME_WAIT) continue;
        if (mapped(row.ucLocalAddr, peerAddress) && ntohs(static_cast<u_short>(row.dwLocalPort)) == peerPort &&
            mapped(row.ucRemoteAddr, ourAddress) && ntohs(static_cast<u_short>(row.dwRemotePort)) == ourPort)
            return {true, row.dwOwningPid};
    }
    return {};
}

}  // namespace

// The owner of the peer's socket is the process the TCP table names, and its user the one in that
// process's token. A program connecting to us is in the table from its connect until its close,
// so a table with no live row for it leaves nobody to serve, and a process whose token cannot be
// read (another user's, to a program without administrator rights) is not taken for this user's.
// When the system gives no table, or the table names no owner (process 0, the idle process,
// which owns no socket: Wine names no owner for any), the owner cannot be known, and refusing
// would leave the user with a window that never loads: the connection is served, as it was
// before the check, behind the token's gate. Nobody else can bring that about, since the table
// is the system's and not theirs to empty.
bool peerIsThisUser(std::uint32_t peerAddress, unsigned short peerPort, std::uint32_t ourAddress,
                    unsigned short ourPort) {
    const peerFunctions& f = peerFns();
    if (!f.getExtendedTcpTable || !f.openProcessToken || !f.getTokenInformation || !f.equalSid ||
        f.ownUser.empty())
        return true;
    bool readAny = false;
    peerRow row;
    std::vector<unsigned char> t = tcpTable(f.getExtendedTcpTable, AF_INET, TCP_TABLE_OWNER_PID_ALL);
    if (t.size() >= sizeof(MIB_TCPTABLE_OWNER_PID)) {
        readAny = true;
        row = findPeer(*reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(t.data()), peerAddress, peerPort,
                       ourAddress, ourPort);
    }
    if (!row.found) {
        t = tcpTable(f.getExtendedTcpTable, AF_INET6, TCP_TABLE_OWNER_PID_ALL);
        if (t.size() >= sizeof(MIB_TCP6TABLE_OWNER_PID)) {
            readAny = true;
            row = findPeer(*reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(t.data()), peerAddress, peerPort,
                           ourAddress, ourPort);
        }
    }
    if (!readAny) return true;
    if (!row.found) return false;
    if (row.pid == 0 || row.pid == GetCurrentProcessId()) return true;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, row.pid);
    if (!process) return false;
    std::vector<unsigned char> user = tokenUser(f, process);
    CloseHandle(process);
    if (user.empty()) return false;
    auto sid = [](const std::vector<unsigned char>& u) { return reinterpret_cast<const TOKEN_USER*>(u.data())->User.Sid; };
    return f.equalSid(sid(user), sid(f.ownUser)) != FALSE;
}

// ---- Finding this user's running copies ----

std::string portFilePath() {
    // The local application data, never the roaming one, which may follow the teacher to another
    // machine where no such copy runs.
    std::string base = env(L"LocalAppData");
    if (base.empty()) base = knownFolder(localFolder);
    return join(join(base.empty() ? tempDir() : base, appInfo.ID), "port");
}

bool writePrivate(const std::string& path, std::string_view bytes) {
    // The folder is under the user's own profile, which only this user (and the machine's
    // administrators) may read.
    std::string folder = path.substr(0, path.find_last_of("\\/") == std::string::npos ? 0 : path.find_last_of("\\/"));
    if (!folder.empty()) makeDirs(folder);
    DeleteFileW(widePath(wide(path)).c_str());
    return writeFlushed(path, bytes, true).ok;
}

bool readPrivate(const std::string& path, std::size_t limit, std::string& out) {
    out.clear();
    HANDLE h = CreateFileW(widePath(wide(path)).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool plain = GetFileInformationByHandle(h, &info) &&
                 !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    char buf[4096];
    while (plain && out.size() < limit) {
        DWORD got = 0;
        DWORD want = static_cast<DWORD>(std::min(sizeof buf, limit - out.size()));
        if (!ReadFile(h, buf, want, &got, nullptr) || got == 0) break;
        out.append(buf, got);
    }
    CloseHandle(h);
    return plain;
}

namespace {

// The TCP table and the token calls are the ones the owner check binds (peerFns), with this
// process's own user read once there.

// Gives the file name of a process's executable, in lower case, or empty.
std::wstring imageName(HANDLE process) {
    wchar_t buf[32768];
    DWORD n = 32768;
    if (!QueryFullProcessImageNameW(process, 0, buf, &n)) return L"";
    std::wstring p(buf, n);
    p = p.substr(p.find_last_of(L"\\/") == std::wstring::npos ? 0 : p.find_last_of(L"\\/") + 1);
    // The C runtime's, not user32's: the program imports nothing beyond the system's core.
    for (wchar_t& c : p) c = static_cast<wchar_t>(std::towlower(c));
    return p;
}

}  // namespace

std::vector<int> ownCopyPorts() {
    std::vector<int> ports;
    const auto& fns = peerFns();
    if (!fns.getExtendedTcpTable || !fns.equalSid || !fns.openProcessToken || !fns.getTokenInformation) return ports;
    const std::vector<unsigned char>& self = fns.ownUser;
    std::wstring selfName = imageName(GetCurrentProcess());
    if (self.empty() || selfName.empty()) return ports;
    std::vector<unsigned char> buf = tcpTable(fns.getExtendedTcpTable, AF_INET, TCP_TABLE_OWNER_PID_LISTENER);
    if (buf.empty()) return ports;
    const auto& t = *reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buf.data());
    for (DWORD i = 0; i < t.dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = t.table[i];
        if (row.dwLocalAddr != htonl(INADDR_LOOPBACK) || row.dwOwningPid == GetCurrentProcessId()) continue;
        int port = ntohs(static_cast<u_short>(row.dwLocalPort));
        if (std::find(ports.begin(), ports.end(), port) != ports.end()) continue;
        HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, row.dwOwningPid);
        if (!p) continue;
        std::vector<unsigned char> user = tokenUser(fns, p);
        bool mine = !user.empty() && imageName(p) == selfName &&
                    fns.equalSid(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid,
                                 reinterpret_cast<const TOKEN_USER*>(self.data())->User.Sid);
        CloseHandle(p);
        if (mine) ports.push_back(port);
    }
    return ports;
}

// ---- The names the texts give the system's places and tools ----

bool windowsNames() { return true; }

// ---- Several files shown in their folder ----

namespace {

// The shell's item lists, bound by name as the other system functions are.
struct selectionFunctions {
    LPITEMIDLIST(WINAPI* ilCreateFromPathW)(LPCWSTR) = nullptr;
    LPITEMIDLIST(WINAPI* ilFindLastID)(LPCITEMIDLIST) = nullptr;
    void(WINAPI* ilFree)(LPITEMIDLIST) = nullptr;
    HRESULT(WINAPI* shOpenFolderAndSelectItems)(LPCITEMIDLIST, UINT, LPCITEMIDLIST*, DWORD) = nullptr;
};

const selectionFunctions& selectionFns() {
    static const selectionFunctions fns = [] {
        selectionFunctions f;
        bind(f.ilCreateFromPathW, L"shell32.dll", "ILCreateFromPathW");
        bind(f.ilFindLastID, L"shell32.dll", "ILFindLastID");
        bind(f.ilFree, L"shell32.dll", "ILFree");
        bind(f.shOpenFolderAndSelectItems, L"shell32.dll", "SHOpenFolderAndSelectItems");
        return f;
    }();
    return fns;
}

}  // namespace

void showInFolder(const std::string& folder, const std::vector<std::string>& names) {
    const auto& sel = selectionFns();
    if (!sel.ilCreateFromPathW || !sel.ilFindLastID || !sel.ilFree || !sel.shOpenFolderAndSelectItems || names.empty()) {
        openFile(folder);
        return;
    }
    try {
        std::thread([folder, names, &sel] {
            const auto& fns = systemFns();
            // The shell's folder window is a COM object: a single-threaded apartment, as for opening.
            HRESULT com = fns.coInitializeEx ? fns.coInitializeEx(nullptr, COINIT_APARTMENTTHREADED |
                                                                               COINIT_DISABLE_OLE1DDE)
                                             : E_FAIL;
            if (fns.allowSetForegroundWindow) fns.allowSetForegroundWindow(ASFW_ANY);
            LPITEMIDLIST dir = sel.ilCreateFromPathW(wide(folder).c_str());
            std::vector<LPITEMIDLIST> files;
            std::vector<LPCITEMIDLIST> items;
            for (const auto& n : names)
                if (LPITEMIDLIST p = sel.ilCreateFromPathW(wide(join(folder, n)).c_str())) {
                    files.push_back(p);
                    items.push_back(sel.ilFindLastID(p));
                }
            bool shown = dir && !items.empty() &&
                         SUCCEEDED(sel.shOpenFolderAndSelectItems(dir, static_cast<UINT>(items.size()), items.data(), 0));
            for (LPITEMIDLIST p : files) sel.ilFree(p);
            if (dir) sel.ilFree(dir);
            if (SUCCEEDED(com) && fns.coUninitialize) fns.coUninitialize();
            if (!shown) openFile(folder);
        }).detach();
    } catch (const std::system_error&) {
        openFile(folder);
    }
}

// Checks of the Windows platform services, run under Wine by platform.mjs: the deadline run and
// its job, durable files under Hebrew names, folders, the Edge lookup, the listener's rule and
// the site client against the runner's loopback server. Prints one line per failed case.
// Usage: platform_check.exe SITE   (SITE: the runner's server, "http://127.0.0.1:PORT/")
//        platform_check.exe child | parent PIDFILE | parent-exit PIDFILE | cwd FILE   (its own helpers)
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"

namespace {

// Raised by check() and read once at the end of main for the summary and exit code. A plain int is
// enough because check() runs on the main thread only.
int failures = 0;

// A failed case is printed and counted but does not stop the run, so a failed "test setup" line
// may bring further failures after it. The message is built before the call, even when the case
// passes.
void check(bool ok, const std::string& what) {
    if (!ok) {
        ++failures;
        std::printf("FAIL %s\n", what.c_str());
    }
}

// The first call measures, the second converts into a buffer of that size. The byte count is
// passed, so no terminator is counted: "אחר.json" is 11 bytes and becomes 8 wide characters. An
// empty string gives a length of 0 and so an empty result.
std::wstring wide(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string utf8(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// The checks start this same executable again in one of its helper modes, so no second test
// program is needed.
std::string self() {
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return utf8(std::wstring(buf, n));
}

// Binary mode keeps the bytes exactly as written. A file that cannot be opened reads as an empty
// string, so a missing file shows up as a failed comparison.
std::string readAll(const std::string& path) {
    std::ifstream in(wide(path).c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An id that cannot be opened counts as ended, which includes 0, so callers must check separately
// that the id is nonzero. The wait of up to 3 seconds allows for a process whose termination is
// still under way.
bool gone(DWORD pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return true;
    bool ended = WaitForSingleObject(h, 3000) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

// With unset the variable is removed; with an empty value it stays defined but empty. The Edge
// lookup is checked against both cases. Only this process and the programs it starts later see the
// change.
void setEnv(const wchar_t* name, const std::string& value, bool unset = false) {
    SetEnvironmentVariableW(name, unset ? nullptr : wide(value).c_str());
}

// Helper modes: a parent that starts a sleeping child (kept in its job) and either sleeps too or
// ends at once, writing both process ids for the checks.
int helper(int argc, char** argv) {
    std::string mode = argv[1];
    // The child never ends by itself, so if it is found gone, something else ended it.
    if (mode == "child") {
        Sleep(INFINITE);
        return 0;
    }
    // Every remaining mode writes its findings to the file named by the second argument.
    if (argc < 3) return 2;
    if (mode == "cwd") {
        wchar_t buf[MAX_PATH];
        DWORD n = GetCurrentDirectoryW(MAX_PATH, buf);
        std::ofstream out(wide(argv[2]).c_str(), std::ios::binary);
        out << utf8(std::wstring(buf, n));
        return 0;
    }
    // CreateProcessW may write into its command line, so it needs this modifiable string and not a
    // literal. The quotes keep a path with blanks together as one argument.
    std::wstring line = L"\"" + wide(self()) + L"\" child";
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 3;
    {
        // The inner block closes the stream, and so writes the ids out, before the parent goes to
        // sleep. Without it the text could still be in the buffer when the process is killed, and
        // the check would read nothing.
        std::ofstream out(wide(argv[2]).c_str());
        out << GetCurrentProcessId() << " " << pi.dwProcessId << "\n";
    }
    // Closing these handles does not end the child; it runs on without them.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (mode == "parent") Sleep(INFINITE);
    return 0;
}

// The helper modes act as the started programs: one that outlives its deadline, one that ends but
// leaves a child behind, and one that reports its working folder.
void checkRunHidden(const std::string& dir) {
    using namespace std::chrono;
    check(runHidden(dir + "\\no such program.exe", {}, 1000) == runEnd::notStarted, "runHidden: missing program");

    // The helper reads its arguments in the ANSI code page, so its file gets a plain name.
    wchar_t temp[MAX_PATH];
    // The path returned ends in a backslash, so file names are appended directly. The process id
    // in the name keeps separate runs apart.
    GetTempPathW(MAX_PATH, temp);
    const std::string pids = utf8(temp) + "tarsilo-pids-" + std::to_string(GetCurrentProcessId()) + ".txt";
    auto t = steady_clock::now();
    runEnd end = runHidden(self(), {"parent", pids}, 1500);
    auto ms = duration_cast<milliseconds>(steady_clock::now() - t).count();
    check(end == runEnd::killed, "runHidden: a program past its deadline is killed");
    // The deadline is 1500 ms. The lower bound leaves 100 ms for timer inaccuracy; the upper one
    // allows a slow machine while still showing that the call did not wait for a parent that
    // sleeps forever.
    check(ms >= 1400 && ms < 8000, "runHidden: returns at the deadline, took " + std::to_string(ms) + " ms");
    DWORD parent = 0, child = 0;
    // If the file is missing or empty, both ids stay 0 and the next check reports it, before
    // gone() could take 0 for an ended process.
    std::sscanf(readAll(pids).c_str(), "%lu %lu", &parent, &child);
    check(parent && child, "runHidden: the helper wrote its process ids");
    check(gone(parent) && gone(child), "runHidden: the program and its child are both ended");

    DeleteFileW(wide(pids).c_str());
    // The parent ends right after writing its file, so 20 seconds is only a ceiling.
    end = runHidden(self(), {"parent-exit", pids}, 20000);
    check(end == runEnd::finished, "runHidden: a program that ends by itself has finished");
    std::sscanf(readAll(pids).c_str(), "%lu %lu", &parent, &child);
    check(child && gone(child), "runHidden: a helper left behind by a finished program is ended");

    // Started programs run in the system folder, never in ours (which may be a USB stick).
    const std::string cwd = utf8(temp) + "tarsilo-cwd-" + std::to_string(GetCurrentProcessId()) + ".txt";
    wchar_t sys[MAX_PATH];
    UINT n = GetSystemDirectoryW(sys, MAX_PATH);
    // Our own current folder is set to the test folder first. A helper that merely inherited it
    // would report that folder instead of the system one, and the check would fail.
    SetCurrentDirectoryW(wide(dir).c_str());
    end = runHidden(self(), {"cwd", cwd}, 20000);
    std::string got = readAll(cwd);
    while (!got.empty() && got.back() == '\\') got.pop_back();
    check(end == runEnd::finished && got == utf8(std::wstring(sys, n)),
          "runHidden: starts in the system folder, got " + got);
    SetCurrentDirectoryW(temp);
    DeleteFileW(wide(cwd).c_str());
}

// The steps build on each other: the file created first is the target of the later replaces and
// moves, and the content each step leaves is what the next one checks.
void checkFiles(const std::string& dir) {
    const std::string folder = dir + "\\תיקייה עם רווח\\שנייה\\שלישית";
    check(makeDirs(folder), "makeDirs: nested Hebrew folders");
    check(makeDirs(folder + "\\"), "makeDirs: an existing folder, with a closing separator");
    const std::string file = folder + "\\מבחן (2).json";

    fileResult w = writeFlushed(file, "first", true);
    check(w.ok, "writeFlushed: a new file: " + w.text);
    w = writeFlushed(file, "second", true);
    // The third argument true asks for a new file only. The exists flag must tell this refusal
    // apart from other errors.
    check(!w.ok && w.exists && !w.text.empty(), "writeFlushed: exclusive create of an existing file fails with exists");
    check(readAll(file) == "first", "writeFlushed: the existing file is untouched");
    check(!makeDirs(file), "makeDirs: false where a file stands");

    const std::string tmp = file + ".tmp";
    // The second text is shorter on purpose: writing "new" over "replacement" without truncating
    // would leave "newlacement".
    check(writeFlushed(tmp, "replacement", false).ok && writeFlushed(tmp, "new", false).ok,
          "writeFlushed: truncating writes");
    check(readAll(tmp) == "new", "writeFlushed: a truncating write leaves only the new bytes");
    fileResult r = replaceFile(tmp, file);
    check(r.ok, "replaceFile: over an existing file: " + r.text);
    check(readAll(file) == "new", "replaceFile: the target has the new content");
    check(GetFileAttributesW(wide(tmp).c_str()) == INVALID_FILE_ATTRIBUTES, "replaceFile: the source is gone");

    // Another program holds the target for a moment, as an indexer does: the replace waits it out.
    writeFlushed(tmp, "after the hold", false);
    // A share mode of 0 refuses other opens of the file, including those for deleting or renaming
    // it, until this handle is closed.
    HANDLE held = CreateFileW(wide(file).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    check(held != INVALID_HANDLE_VALUE, "test setup: hold the target");
    // The handle has to be closed from a second thread, since the main one is inside replaceFile
    // at that time. It is captured by value, so the later reuse of the variable does not affect
    // the thread.
    std::thread release([held] {
        Sleep(300);
        CloseHandle(held);
    });
    r = replaceFile(tmp, file);
    release.join();
    check(r.ok, "replaceFile: succeeds once a short hold is released: " + r.text);
    check(readAll(file) == "after the hold", "replaceFile: the held target was replaced");

    // A hold that outlasts the retries gives the system's error and leaves the target as it was.
    writeFlushed(tmp, "never", false);
    // This time the handle stays open for the whole call, so no retry can succeed. It must be
    // closed before readAll, which the hold would shut out as well.
    held = CreateFileW(wide(file).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    r = replaceFile(tmp, file);
    CloseHandle(held);
    check(!r.ok && !r.text.empty(), "replaceFile: a lasting hold fails with the system's text");
    check(readAll(file) == "after the hold", "replaceFile: a failed replace leaves the target");

    const std::string other = folder + "\\אחר.json";
    // The source must have survived the failed replace above and must survive this refusal too,
    // because the move to a free name expects to find "never" in it.
    r = moveNoReplace(tmp, file);
    check(!r.ok && r.exists, "moveNoReplace: an existing target is never replaced");
    check(readAll(file) == "after the hold", "moveNoReplace: the existing target is untouched");
    r = moveNoReplace(tmp, other);
    check(r.ok && readAll(other) == "never", "moveNoReplace: to a free name: " + r.text);
}

void checkMissingSettings(const std::string& local);

void checkFolders(const std::string& dir) {
    // The size test comes first because the subtraction is unsigned: with a tail longer than the
    // string it would wrap round and compare would throw.
    auto endsWith = [](const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    // A bare drive root such as "C:\" has three characters and does not count.
    auto absolute = [](const std::string& s) { return s.size() > 3 && s[1] == ':' && s[2] == '\\'; };
    const std::string docs = documentsDir();
    check(absolute(docs) && endsWith(docs, "\\Documents"), "documentsDir: the known folder, got " + docs);
    check(absolute(roamingDir()) && endsWith(roamingDir(), "\\AppData\\Roaming"), "roamingDir: got " + roamingDir());
    check(endsWith(localDir(), "\\AppData\\Local\\Kelvorin"), "localDir: got " + localDir());

    // The three program folders, with blanks and Hebrew in their names, in the order of the lookup.
    const std::string systemLocal = localDir();
    const std::string x86 = dir + "\\תוכניות (x86)", plain = dir + "\\תוכניות", local = dir + "\\מקומי";
    const std::string tail = "\\Microsoft\\Edge\\Application";
    // None of these three folders exists yet, so the lookup starts from nothing found. The later
    // steps add one candidate at a time.
    setEnv(L"ProgramFiles(x86)", x86);
    setEnv(L"ProgramFiles", plain);
    setEnv(L"LocalAppData", local);
    check(edgePath().empty(), "edgePath: empty when Edge is in none of the folders");
    // The test channels, each found only while no earlier one is there.
    for (const char* channel : {"Edge SxS", "Edge Dev", "Edge Beta"}) {
        // Candidates are added from the lowest rank up and none is removed, so each new one must
        // win over all those already there: first SxS, then Dev over SxS, then Beta over Dev.
        std::string folder = local + "\\Microsoft\\" + channel + "\\Application";
        makeDirs(folder);
        writeFlushed(folder + "\\msedge.exe", "MZ", false);
        check(edgePath() == folder + "\\msedge.exe", std::string("edgePath: the channel ") + channel);
    }
    // The same climb goes on with the regular folders: local must beat the channels, plain must
    // beat local, and x86 must beat plain.
    for (const auto* base : {&local, &plain, &x86}) {
        makeDirs(*base + tail);
        writeFlushed(*base + tail + "\\msedge.exe", "MZ", false);
        check(edgePath() == *base + tail + "\\msedge.exe", "edgePath: the first folder that has it, want " + *base);
    }

    // Edge's registration wins over the folders: the user's, then the machine's; one that names
    // a missing file, a folder or a bare name is passed over.
    const wchar_t* appPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
    // Writes the key's default value, creating the key if needed. The size is in bytes and
    // includes the terminator: "msedge.exe" has 10 characters and takes (10 + 1) * 2 = 22 bytes.
    auto registered = [&](HKEY root, const std::string& value) {
        std::wstring w = wide(value);
        return RegSetKeyValueW(root, appPath, nullptr, REG_SZ, w.c_str(), static_cast<DWORD>((w.size() + 1) * 2)) ==
               ERROR_SUCCESS;
    };
    const std::string machine = dir + "\\מכונה\\msedge.exe", user = dir + "\\משתמש\\msedge.exe";
    makeDirs(dir + "\\מכונה");
    makeDirs(dir + "\\משתמש");
    writeFlushed(machine, "MZ", false);
    writeFlushed(user, "MZ", false);
    check(registered(HKEY_LOCAL_MACHINE, machine), "test setup: the machine's App Paths entry");
    check(edgePath() == machine, "edgePath: the machine's App Paths entry, got " + edgePath());
    // The quotes are part of the stored value, yet the path expected back has none.
    check(registered(HKEY_CURRENT_USER, "\"" + user + "\""), "test setup: the user's App Paths entry");
    check(edgePath() == user, "edgePath: the user's App Paths entry, quoted, got " + edgePath());
    // The machine's entry is still in place, so a rejected user entry must lead to it and not
    // straight to the folders.
    for (const std::string& bad : {dir + "\\missing\\msedge.exe", dir + "\\משתמש", std::string("msedge.exe")}) {
        registered(HKEY_CURRENT_USER, bad);
        check(edgePath() == machine, "edgePath: passes over the user's entry " + bad);
    }
    // Both entries have to go before the folder checks below, since a valid registration would
    // hide their results.
    RegDeleteTreeW(HKEY_CURRENT_USER, appPath);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, appPath);
    check(edgePath() == x86 + tail + "\\msedge.exe", "edgePath: the folders again once the entries are gone");
    // A folder past the old 260-character limit, as a long OneDrive name makes one.
    std::string deep = dir;
    while (deep.size() < 300) deep += "\\תיקייה בשם ארוך מאוד";
    std::wstring made = L"\\\\?\\" + wide(deep + tail);
    // CreateDirectoryW makes one level at a time, so each parent is created in turn. In
    // "\\?\C:\name" the drive's backslash is at index 6; searching from 9 skips the prefix and the
    // root. Levels that already exist just fail, and that result is ignored.
    for (std::size_t cut = 8; (cut = made.find(L'\\', cut + 1)) != std::wstring::npos;)
        CreateDirectoryW(made.substr(0, cut).c_str(), nullptr);
    CreateDirectoryW(made.c_str(), nullptr);
    HANDLE exe = CreateFileW((made + L"\\msedge.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    check(exe != INVALID_HANDLE_VALUE, "test setup: msedge.exe in a long folder");
    CloseHandle(exe);
    setEnv(L"ProgramFiles(x86)", deep);
    check(edgePath() == deep + tail + "\\msedge.exe", "edgePath: a folder past 260 characters");
    // Unset and empty are separate cases. An empty value joined to the tail would give a path from
    // the root of the current drive, so the lookup has to go on to ProgramFiles in both.
    setEnv(L"ProgramFiles(x86)", "", true);
    check(edgePath() == plain + tail + "\\msedge.exe", "edgePath: ProgramFiles(x86) unset");
    setEnv(L"ProgramFiles(x86)", "");
    check(edgePath() == plain + tail + "\\msedge.exe", "edgePath: ProgramFiles(x86) empty");

    check(localDir() == local + "\\Kelvorin", "localDir: follows LocalAppData, got " + localDir());
    // Passes the folder read before LocalAppData was redirected, which is the value the shell
    // should give once the variable is gone.
    checkMissingSettings(systemLocal);
}

// Without the AppData and LocalAppData settings the folders come from the shell (in Wine, the
// same folders the settings name), and a data folder left in the temporary folder by an older
// copy moves over once: copied, checked, then removed; the browser's profiles stay.
void checkMissingSettings(const std::string& local) {
    // Read while AppData is still set, to compare with the shell's answer after it is removed.
    const std::string roaming = roamingDir();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::string t = utf8(temp);
    if (t.back() == '\\') t.pop_back();
    const std::string old = t + "\\Kelvorin", now = roaming + "\\Kelvorin";
    // The old folder is filled before the variables are removed, because the calls to roamingDir()
    // after that are expected to do the move.
    makeDirs(old + "\\backups");
    makeDirs(old + "\\window\\Default");
    writeFlushed(old + "\\data.json", "{\"exams\":[\"מבחן\"]}", false);
    writeFlushed(old + "\\prefs.json", "{\"seen\":1}", false);
    writeFlushed(old + "\\backups\\2026-12-01.json", "backup", false);
    writeFlushed(old + "\\window\\Default\\Preferences", "profile", false);
    auto there = [](const std::string& p) { return GetFileAttributesW(wide(p).c_str()) != INVALID_FILE_ATTRIBUTES; };
    // Needs a user profile without this document. The checks below leave one there, so a second
    // run in the same profile fails here.
    check(!there(now + "\\data.json"), "test setup: no document in the new place");

    setEnv(L"LocalAppData", "", true);
    setEnv(L"AppData", "", true);
    check(localDir() == local, "localDir: the shell's local folder without LocalAppData, got " + localDir());
    check(roamingDir() == roaming, "roamingDir: the shell's roaming folder without AppData, got " + roamingDir());
    check(readAll(now + "\\data.json") == "{\"exams\":[\"מבחן\"]}", "roamingDir: the old document moved over");
    check(readAll(now + "\\prefs.json") == "{\"seen\":1}", "roamingDir: the old settings moved over");
    check(readAll(now + "\\backups\\2026-12-01.json") == "backup", "roamingDir: the old backups moved over");
    check(!there(old + "\\data.json") && !there(old + "\\backups"), "roamingDir: the old copies are removed");
    check(there(old + "\\window\\Default\\Preferences") && !there(now + "\\window"),
          "roamingDir: the browser profile is left behind");

    // Once the new place has a document, an old one is never taken over it.
    writeFlushed(old + "\\data.json", "older", false);
    // Called only for its possible side effect on the files; the folder it returns was checked
    // above.
    roamingDir();
    check(readAll(now + "\\data.json") == "{\"exams\":[\"מבחן\"]}" && readAll(old + "\\data.json") == "older",
          "roamingDir: a document in the new place stays, and so does the old one");
}

void checkListenerAndRandom() {
    // This also serves the sockets in checkForeground, which does not start Winsock itself, so
    // this function must run before it.
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    prepareListener(static_cast<std::uintptr_t>(s));
    // Starts as FALSE, so a failed getsockopt fails the check too. The flags below start with the
    // inherit bit set for the same reason.
    BOOL on = FALSE;
    int len = sizeof on;
    getsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char*>(&on), &len);
    check(on, "prepareListener: SO_EXCLUSIVEADDRUSE is set");
    DWORD flags = HANDLE_FLAG_INHERIT;
    GetHandleInformation(reinterpret_cast<HANDLE>(s), &flags);
    check(!(flags & HANDLE_FLAG_INHERIT), "prepareListener: the socket is not inherited by started programs");
    closesocket(s);

    unsigned char a[32] = {}, b[32] = {};
    randomBytes(a, sizeof a);
    randomBytes(b, sizeof b);
    // The strings are built from the full 32 bytes, so zero bytes inside them do not cut the
    // comparison short. The second half catches a buffer left as it was.
    check(std::string(a, a + 32) != std::string(b, b + 32) && std::string(a, a + 32) != std::string(32, '\0'),
          "randomBytes: two draws differ");
}

// The copy the teacher starts second finds the running copy by the port it listens on.
void checkForeground() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The port stays 0, which lets the system choose a free one; getsockname then writes the
    // chosen port back into the same structure.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof at;
    bool ready = bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
                 getsockname(s, reinterpret_cast<sockaddr*>(&at), &len) == 0;
    const int port = ntohs(at.sin_port);
    check(ready, "test setup: a loopback socket");
    check(!allowForeground(port), "allowForeground: a socket bound but not listening is no running copy");
    // The same socket and port go from bound to listening to closed, so only the listening state
    // can account for the different answers.
    listen(s, 1);
    check(allowForeground(port), "allowForeground: the listener on port " + std::to_string(port) + " is found");
    closesocket(s);
    check(!allowForeground(port), "allowForeground: nothing once the listener is closed");
}

void checkSite(const std::string& site) {
    using namespace std::chrono;
    // The site address ends in a slash, so the page names are appended directly.
    siteReply r = siteGet(site + "ok", 8000);
    check(r.ok && r.status == 200 && r.body == "{\"version\":\"9.9.9\"}", "siteGet: a plain reply, got " + r.body);
    r = siteGet(site + "moved", 8000);
    check(r.ok && r.status == 200 && r.body == "{\"version\":\"9.9.9\"}", "siteGet: a redirect is followed");
    r = siteGet(site + "missing", 8000);
    check(r.ok && r.status == 404, "siteGet: another status comes back as it is, got " + std::to_string(r.status));
    r = siteGet(site + "large", 8000);
    // A body cut at the limit still counts as a successful reply.
    check(r.ok && r.body.size() == 1048576, "siteGet: the body stops at 1 MiB, got " + std::to_string(r.body.size()));
    auto t = steady_clock::now();
    r = siteGet(site + "slow", 1500);
    auto ms = duration_cast<milliseconds>(steady_clock::now() - t).count();
    check(!r.ok, "siteGet: a reply past the limit is a failure");
    // The window around the 1500 ms limit shows that the call neither gave up early nor waited for
    // the slow reply.
    check(ms >= 1400 && ms < 4000, "siteGet: the limit holds for the whole exchange, took " + std::to_string(ms) + " ms");
    r = siteGet(site + "proxy", 8000);
    check(!r.ok, "siteGet: a proxy that asks for a login is a failure, not a reply");
    // Relies on nothing listening on port 1 of the loopback address.
    r = siteGet("http://127.0.0.1:1/", 8000);
    check(!r.ok, "siteGet: a refused connection is a failure");
}

}  // namespace

int main(int argc, char** argv) {
    // An argument that starts with "http" is the site; any other first argument selects a helper
    // mode. This comes before all the checks, so a restarted copy does not run them again.
    if (argc >= 2 && std::string(argv[1]).rfind("http", 0) != 0) return helper(argc, argv);
    if (argc < 2) {
        std::printf("usage: platform_check SITE\n");
        return 2;
    }
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The blank and the Hebrew word put every path below through the conversion to wide
    // characters, and the process id gives each run its own folder.
    const std::string dir = utf8(temp) + "בדיקה " + std::to_string(GetCurrentProcessId());
    makeDirs(dir);

    checkRunHidden(dir);
    checkFiles(dir);
    checkListenerAndRandom();
    checkForeground();
    checkSite(argv[1]);
    checkFolders(dir);  // last: it changes the environment
    std::printf("%s: %d failed\n", failures ? "FAIL" : "ok", failures);
    return failures ? 1 : 0;
}

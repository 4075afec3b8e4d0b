// The services that differ between Windows and Linux: shell, folders, processes, durable files,
// randomness and the site's HTTPS client. platform_windows.cpp and platform_linux.cpp each define
// all of these and nothing else; every path here is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Gives the path of the browser that shows the windows and makes PDF files, or empty text when
// none is installed. Looked up anew on every call.
std::string edgePath();

// Gives this program's per-user cache folder (browser profiles live under it). Not created here.
std::string localDir();

// Gives the per-user roaming application-data folder (the data folder lives under it).
std::string roamingDir();

// Gives the user's Documents folder, or a fall-back that may be relative.
std::string documentsDir();

// Shows text in a native message box and returns once the user has dismissed it.
void messageBox(const std::string& text);

// Gives whether Edge (or its stand-in) started on url in application mode; falls back to the
// default browser when it did not and fallBack is set.
// On Windows width x height is the most the window takes: it is fitted to the work area of the
// monitor under the mouse and centred there.
bool openApp(const std::string& url, int width, int height, bool fallBack);

// Lets the program that listens on the loopback port bring its windows to the front, as far as
// this process may itself: a copy the teacher has just started holds that right for a moment and
// hands it on before it asks the running copy to open a window. Gives whether a listener was found
// there and given the right; the Linux desktops keep no such right, and there it gives false.
bool allowForeground(int port);

// Hands a web address to the user's default browser. Not waited for; failures are silent.
void openBrowser(const std::string& url);

// Opens a file in its associated program, or a folder in the file manager. Failures are silent.
void openFile(const std::string& path);

// Shows the file's folder with the file selected. Failures are silent.
void selectInFolder(const std::string& path);

// Opens folder once in the file manager, with the files of these names in it selected where the
// system allows. Not waited for; failures are silent.
void showInFolder(const std::string& folder, const std::vector<std::string>& names);

// Fills buf with bytes from the system's cryptographic random source.
void randomBytes(unsigned char* buf, std::size_t n);

// Gives whether the process runs with administrator rights that make the browser refuse its
// sandbox (root on Linux; never on Windows).
bool runningAsRoot();

// Gives whether the user knows the system's places and tools by Windows' names (the Documents
// folder, the PDF printer), for the texts that name them.
bool windowsNames();

// How a program run with a deadline ended.
enum class runEnd { finished, notStarted, killed };

// Runs program with args hidden, waits at most timeoutMs, and kills it and everything it started
// at the deadline. Never leaves a zombie.
runEnd runHidden(const std::string& program, const std::vector<std::string>& args, int timeoutMs);

// Outcome of a file operation; text holds the reason on failure: the teacher's own words for the
// failures a teacher can act on (no right to write there, a full or read-only disk), the system's
// text for the rest.
struct fileResult {
    bool ok = false;
    bool exists = false;  // the target was already there (exclusive create, move without replace)
    std::string text;
};

// Writes bytes into path and flushes them to the disk before returning. With exclusive set the
// file must not exist yet; otherwise it is truncated. Files get mode 0644.
fileResult writeFlushed(const std::string& path, std::string_view bytes, bool exclusive);

// A file written piece by piece as its bytes arrive and flushed once at its end: writeFlushed for a
// body that is still coming in. Mode 0644, created afresh or truncated as writeFlushed does.
struct fileWriter {
    std::intptr_t handle = -1;
    std::string path;
    bool exclusive = false;
    std::uint64_t size = 0;
    std::string error;  // the system's words for the first write that failed
};
fileResult openWriter(fileWriter& w, const std::string& path, bool exclusive);
// Adds bytes at the end; false once a write has failed, and every later call does nothing.
bool writeMore(fileWriter& w, std::string_view bytes);
// Flushes the file to the disk and closes it; a new file that did not get all its bytes is removed.
fileResult finishWriter(fileWriter& w);
// Closes the file unflushed and removes it.
void dropWriter(fileWriter& w);

// What tells one version of a file from another without reading it: its device, its identity on
// that device, its size and its modification time. ok is false when the file cannot be examined.
struct fileStamp {
    bool ok = false;
    std::uint64_t device = 0, id = 0, size = 0, modified = 0;
    bool operator==(const fileStamp&) const = default;
};
fileStamp stampOf(const std::string& path);

// A file open for reading, closed when the record goes. Opened so that the file may still be
// replaced or removed meanwhile: the reader keeps the version it opened.
struct fileReader {
    std::intptr_t handle = -1;
    fileReader() = default;
    fileReader(const fileReader&) = delete;
    fileReader& operator=(const fileReader&) = delete;
    ~fileReader();
};
// Opens path for reading; gives the stamp of the file as opened (ok false when it could not be).
fileStamp openReader(fileReader& r, const std::string& path);
// Reads up to n bytes at offset into buf; gives how many (0 at the end), or -1 when the read failed.
std::ptrdiff_t readAt(fileReader& r, std::uint64_t offset, char* buf, std::size_t n);

// Replaces to by from in one step and makes the rename itself durable.
fileResult replaceFile(const std::string& from, const std::string& to);

// Moves from to to, failing with exists set when to is already there: never replaces a file.
fileResult moveNoReplace(const std::string& from, const std::string& to);

// What stands at a path; unknown when the system could not tell (no right to look, a failing disk).
enum class pathKind { missing, file, folder, unknown };
// Gives what stands at path: with follow a link counts as what it points to, without it as itself.
pathKind kindOf(const std::string& path, bool follow);

// Gives the names in the folder, "." and ".." left out, in no set order; none when it cannot be
// listed.
std::vector<std::string> folderNames(const std::string& folder);

// Removes the file, the link or the empty folder at path; gives whether it is gone, which it also
// is when it never was.
bool removePath(const std::string& path);

// Creates the folder and its missing parents with mode 0755; true when it exists afterwards.
bool makeDirs(const std::string& path);

// Sets the listening socket's address-sharing rule before bind: rebinding after a restart must
// work, but no other program may bind the same address while we hold it.
void prepareListener(std::uintptr_t nativeSocket);

// Gives whether the program at the far end of an accepted loopback connection runs as the same
// user as this one: peer is its end (the address in host order and the port), ours the end we
// accepted it on. Another user's connection is to be closed unread. When the system cannot name
// the owner of any socket at all, the answer is yes (each side says why).
bool peerIsThisUser(std::uint32_t peerAddress, unsigned short peerPort, std::uint32_t ourAddress,
                    unsigned short ourPort);

// Gives the command line's arguments after the program's name, in UTF-8.
std::vector<std::string> commandArguments(int argc, char** argv);

// Sets the allocator up for a server whose requests run on short-lived threads: few arenas, so
// that freed bodies are not spread over one heap per thread.
void tuneMemory();

// Gives the memory freed since the last call back to the system. Called when a burst of large
// requests has passed: doing it on each one would cost every large request its page faults.
void releaseMemory();

// Raises the process's soft limit on open files and sockets as far as the system allows, so that
// a burst of connections cannot starve the files a save needs. Failures are silent.
void raiseFileLimit();

// Result of one GET on the maker's site.
struct siteReply {
    bool ok = false;  // a reply came, whatever its status
    long status = 0;
    std::string body;
};

// GETs an https address, following redirects, with timeoutMs for the whole exchange.
siteReply siteGet(const std::string& url, int timeoutMs);

// ---- Finding this user's running copies ----

// Gives where this user's running copy notes the port it serves on and its token: a file in a
// folder of this user that is local to this machine, never roaming with the profile.
std::string portFilePath();

// Writes bytes into path, made afresh (whatever stood there is removed first) so that only this
// user may read it; the folder is made when missing. Gives whether it was written whole.
bool writePrivate(const std::string& path, std::string_view bytes);

// Gives the text of a file that this user owns and no one else may write, or nothing (missing,
// unreadable, a link, or another user's); at most limit bytes are read.
bool readPrivate(const std::string& path, std::size_t limit, std::string& out);

// Gives the loopback ports that this user's other processes running an executable of this
// program's name listen on: the copies running, whatever their version, with or without a port
// file. Empty when the system cannot tell.
std::vector<int> ownCopyPorts();

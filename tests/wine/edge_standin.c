/* A stand-in for msedge.exe in the Wine tests: records the arguments it was given, as the C
   runtime split them, into runs.log beside itself, and for a PDF run writes a small PDF to the
   --print-to-pdf= path, as headless Edge does.
   With a file named "relay" beside it, a PDF run leaves the printing to the test, which reads
   the run from runs.log, has a real browser print the page, and then puts a file "relayed"
   beside the stand-in; the stand-in ends once it is there, as Edge ends once its PDF is whole. */
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

static void put(FILE* f, const wchar_t* w) {
    char buf[4096];
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, buf, sizeof buf, NULL, NULL);
    if (n > 0) fputs(buf, f);
    fputc('\n', f);
}

static int exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

int wmain(int argc, wchar_t** argv) {
    wchar_t dir[MAX_PATH], log[MAX_PATH + 16], relay[MAX_PATH + 16], relayed[MAX_PATH + 16];
    DWORD n = GetModuleFileNameW(NULL, dir, MAX_PATH);
    while (n > 0 && dir[n - 1] != L'\\') n--;
    dir[n] = 0;
    swprintf(log, MAX_PATH + 16, L"%lsruns.log", dir);
    swprintf(relay, MAX_PATH + 16, L"%lsrelay", dir);
    swprintf(relayed, MAX_PATH + 16, L"%lsrelayed", dir);
    FILE* f = _wfopen(log, L"ab");
    if (!f) return 1;
    for (int i = 1; i < argc; i++) put(f, argv[i]);
    fputs("--end--\n", f);
    fclose(f);
    const wchar_t* key = L"--print-to-pdf=";
    for (int i = 1; i < argc; i++) {
        if (wcsncmp(argv[i], key, wcslen(key)) != 0) continue;
        if (exists(relay)) {
            /* The program gives the browser two minutes; the test answers well within that. */
            for (int waited = 0; !exists(relayed); waited += 100) {
                if (waited > 115000) return 3;
                Sleep(100);
            }
            DeleteFileW(relayed);
            return 0;
        }
        FILE* pdf = _wfopen(argv[i] + wcslen(key), L"wb");
        if (!pdf) return 2;
        fputs("%PDF-1.4\n", pdf);
        for (int k = 0; k < 20; k++) fputs("% stand-in page content, long enough to pass for a real file\n", pdf);
        fputs("%%EOF\n", pdf);
        fclose(pdf);
    }
    return 0;
}

/* A stand-in for msedge.exe in the Wine smoke test: records the arguments it was given, as the C
   runtime split them, into runs.log beside itself, and for a PDF run writes a small PDF to the
   --print-to-pdf= path, as headless Edge does. */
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

int wmain(int argc, wchar_t** argv) {
    wchar_t log[MAX_PATH];
    DWORD n = GetModuleFileNameW(NULL, log, MAX_PATH);
    while (n > 0 && log[n - 1] != L'\\') n--;
    wcscpy(log + n, L"runs.log");
    FILE* f = _wfopen(log, L"ab");
    if (!f) return 1;
    for (int i = 1; i < argc; i++) put(f, argv[i]);
    fputs("--end--\n", f);
    fclose(f);
    const wchar_t* key = L"--print-to-pdf=";
    for (int i = 1; i < argc; i++) {
        if (wcsncmp(argv[i], key, wcslen(key)) != 0) continue;
        FILE* pdf = _wfopen(argv[i] + wcslen(key), L"wb");
        if (!pdf) return 2;
        fputs("%PDF-1.4\n", pdf);
        for (int k = 0; k < 20; k++) fputs("% stand-in page content, long enough to pass for a real file\n", pdf);
        fputs("%%EOF\n", pdf);
        fclose(pdf);
    }
    return 0;
}

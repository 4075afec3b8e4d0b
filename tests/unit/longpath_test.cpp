// Tests of the long form of Windows paths: what it gives for each kind of path, that a path it
// cannot safely rewrite is left for the system (empty text), and that it works on UTF-16 text
// the way the Windows side calls it.
#include <gtest/gtest.h>

#include <string>

#include "longpath.h"

namespace {

std::string form(std::string_view p) { return longPathForm<char>(p); }

TEST(LongPath, KindsOfPath) {
    struct row {
        const char* path;
        const char* want;
    };
    const row rows[] = {
        {"C:\\Users\\מורה\\Documents\\Tarsilo\\מבחן.pdf", "\\\\?\\C:\\Users\\מורה\\Documents\\Tarsilo\\מבחן.pdf"},
        {"c:/Users/a/b.json", "\\\\?\\c:\\Users\\a\\b.json"},
        {"D:\\", "\\\\?\\D:\\"},
        {"C:\\a\\\\b//c", "\\\\?\\C:\\a\\b\\c"},
        {"C:\\folder\\", "\\\\?\\C:\\folder\\"},
        {"C:\\a b\\ c\\x (2).docx", "\\\\?\\C:\\a b\\ c\\x (2).docx"},
        {"\\\\server\\share\\exams\\a.json", "\\\\?\\UNC\\server\\share\\exams\\a.json"},
        {"//server/share", "\\\\?\\UNC\\server\\share"},
        {"C:\\.hidden\\file.name.json", "\\\\?\\C:\\.hidden\\file.name.json"},
        // Already long, or a device: the system's own forms pass unchanged.
        {"\\\\?\\C:\\x\\y", "\\\\?\\C:\\x\\y"},
        {"\\\\?\\UNC\\s\\h\\y", "\\\\?\\UNC\\s\\h\\y"},
        {"\\\\.\\NUL", "\\\\.\\NUL"},
        // The system's help is needed: relative, drive-relative, rooted on the current drive,
        // dot parts, and names the ordinary form would trim.
        {"data.json", ""},
        {"Documents\\Tarsilo", ""},
        {"C:data.json", ""},
        {"\\Users\\a", ""},
        {"C:\\a\\.\\b", ""},
        {"C:\\a\\..\\b", ""},
        {"C:\\a\\b.", ""},
        {"C:\\a \\b", ""},
        {"\\\\server", ""},
        {"\\\\server\\", ""},
        {"", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(form(r.path), r.want) << r.path;
}

TEST(LongPath, PastTheOldLimit) {
    std::string path = "C:\\Users\\t\\OneDrive - בית הספר התיכון העירוני על שם\\Documents";
    while (path.size() < 400) path += "\\תיקייה ארוכה";
    const std::string got = form(path + "\\מבחן.pdf");
    EXPECT_EQ(got, "\\\\?\\" + path + "\\מבחן.pdf");
}

TEST(LongPath, WideText) {
    EXPECT_EQ(longPathForm<wchar_t>(L"C:/a/\u05de.json"), L"\\\\?\\C:\\a\\\u05de.json");
    EXPECT_EQ(longPathForm<wchar_t>(L"a\\b"), L"");
    EXPECT_EQ(longPathForm<char16_t>(u"\\\\s\\h"), u"\\\\?\\UNC\\s\\h");
}

}  // namespace

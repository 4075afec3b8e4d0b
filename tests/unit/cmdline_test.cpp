// Tests of the Windows command-line join: exact lines for the cases that matter, and a read-back
// by the rules with which the Microsoft C runtime splits a command line into arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline.h"

namespace {

// Splits the arguments after the program name the way the C runtime does: blanks and tabs
// separate outside quotes; 2n backslashes before a quote give n and the quote opens or closes
// quoting; 2n+1 give n and a literal quote; other backslashes are literal.
std::vector<std::string> readArguments(const std::string& line, std::size_t from) {
    std::vector<std::string> out;
    std::size_t i = from;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) return out;
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            std::size_t slashes = 0;
            while (i < line.size() && line[i] == '\\') ++slashes, ++i;
            if (i < line.size() && line[i] == '"') {
                arg.append(slashes / 2, '\\');
                if (slashes % 2) {
                    arg += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(slashes, '\\');
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
            }
        }
        out.push_back(arg);
    }
}

// The program's name ends at the first blank outside quotes; quotes only group, no escapes.
std::size_t programEnd(const std::string& line) {
    bool quoted = false;
    std::size_t i = 0;
    for (; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        else if (!quoted && (line[i] == ' ' || line[i] == '\t')) break;
    }
    return i;
}

struct lineCase {
    std::string program;
    std::vector<std::string> args;
    std::string want;
};

const lineCase lineCases[] = {
    {"rundll32.exe", {"url.dll,FileProtocolHandler", "https://example.org/a?b=1&c=2"},
     R"(rundll32.exe url.dll,FileProtocolHandler https://example.org/a?b=1&c=2)"},
    {"explorer.exe", {"/select,", R"(C:\Users\dana\Documents\Tarsilo\מבחן (2).pellid)"},
     R"(explorer.exe /select, "C:\Users\dana\Documents\Tarsilo\מבחן (2).pellid")"},
    {R"(C:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe)",
     {R"(--user-data-dir=C:\Users\A B\AppData\Local\Kelvorin\window)", "--window-size=1400,900"},
     R"("C:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe" "--user-data-dir=C:\Users\A B\AppData\Local\Kelvorin\window" --window-size=1400,900)"},
    {"p", {""}, R"(p "")"},
    {"p", {"", "a", ""}, R"(p "" a "")"},
    {"p", {"tab\there"}, "p \"tab\there\""},
    {"p", {R"(say "hi")"}, R"(p "say \"hi\"")"},
    {"p", {R"(a\"b)"}, R"(p "a\\\"b")"},
    {"p", {R"(C:\dir\)"}, R"(p C:\dir\)"},
    {"p", {R"(C:\my dir\)"}, R"(p "C:\my dir\\")"},
    {"p", {R"(C:\my dir\\)"}, R"(p "C:\my dir\\\\")"},
    {"p", {R"(a\\b c)"}, R"(p "a\\b c")"},
    {"p", {"\""}, R"(p "\"")"},
    {"p", {}, "p"},
};

TEST(joinCommandLine, givesTheStandardQuoting) {
    for (const auto& c : lineCases) {
        EXPECT_EQ(joinCommandLine(c.program, c.args), c.want) << "program " << c.program;
    }
}

TEST(joinCommandLine, readsBackAsTheSameArguments) {
    const std::vector<std::vector<std::string>> argLists = {
        {"", "", ""},
        {" ", "\t", "  two  blanks  "},
        {"\\", "\\\\", "\\\"", "\"\\", "\"\"", "a\\\\\\\"b"},
        {"end\\", "end\\\\", "end \\", "end \\\\\\"},
        {"--print-to-pdf=C:\\Users\\x y\\Documents\\Tarsilo\\מבחן.pdf.part.pdf",
         "http://127.0.0.1:47954/kit?job=abc"},
        {"mixed \"quote\" and \\\\\" slashes\\"},
    };
    const std::string program = "C:\\Program Files\\x\\y.exe";
    for (const auto& args : argLists) {
        const std::string line = joinCommandLine(program, args);
        const std::size_t end = programEnd(line);
        std::string name = line.substr(0, end);
        if (name.size() >= 2 && name.front() == '"') name = name.substr(1, name.size() - 2);
        EXPECT_EQ(name, program) << "line " << line;
        EXPECT_EQ(readArguments(line, end), args) << "line " << line;
    }
}

}  // namespace

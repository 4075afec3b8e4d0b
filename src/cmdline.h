// The Windows command line made of a program and its arguments, so that the started program's
// C runtime (and CommandLineToArgvW) splits it back into exactly those arguments.
#pragma once

#include <string>
#include <vector>

// Gives one argument as it stands on a command line. An argument that is empty or holds a blank,
// a tab or a double quote goes in double quotes; inside them a quote is escaped with a backslash
// and the backslashes before a quote (or before the closing quote) are doubled, since only there
// does the reader take backslashes as escapes. Anything else is left as it is.
inline std::string quoteArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    std::size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') {
            out.append(slashes * 2 + 1, '\\');
        } else {
            out.append(slashes, '\\');
        }
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\');
    out += '"';
    return out;
}

// Gives the program followed by its arguments, each quoted by the rules above and separated by
// one blank. The program is quoted the same way; a file name holds no quote, so the looser
// rules by which Windows reads the program's own name take it back unchanged.
inline std::string joinCommandLine(const std::string& program, const std::vector<std::string>& args) {
    std::string line = quoteArgument(program);
    for (const auto& a : args) {
        line += ' ';
        line += quoteArgument(a);
    }
    return line;
}

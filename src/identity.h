// The program's identity (its names, version, port and folders) with the texts and images it
// carries, and the maker's site address settled when the program is built.
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct webLib;

// Filled once by the entry point before anything else runs; read-only afterwards.
struct appRecord {
    std::string ID = "Kelvorin";
    std::string Short = "pellidor";
    std::string Title = "Tarsilo";
    std::string Version = "1.0.0";
    int Port = 47954;
    std::string Folder = "Tarsilo";
    std::string Ext = ".pellid";
    // The main and print page templates with their scripts in place, made when asked: the main
    // page is filled once and the print page for each job, so no copy of either waits in memory.
    std::function<std::string()> Page, Kit;
    std::string_view CoreJS;  // the core bundle in read-only data, which workers load as /lib/core.js
    std::string Emblem;  // PNG bytes
    std::string Logo;    // PNG bytes
    // The shared texts that page assembly puts into the templates.
    std::string BaseHTML, BaseCSS, Sig;
    // The page libraries in read-only data, ending with a null name; none when unset.
    const struct webLib* Libs = nullptr;
};

inline appRecord appInfo;
// Defined in site.cpp, which a test build replaces with one of its own.
extern const std::string siteURL;

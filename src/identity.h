// The program's identity (its names, version, port and folders) with the texts and images it
// carries, and the maker's site address settled when the program is built.
#pragma once

#include <string>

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
    std::string Page;    // main page template, its scripts in place
    std::string Kit;     // print page template, its scripts in place
    std::string CoreJS;  // the core bundle, which workers load as /lib/core.js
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

// Storage: the data folder with the preferences and the state the page starts from, and the daily
// backups of the stored document.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform.h"

struct Prefs {
    bool Accepted = false;
    std::map<std::string, bool> Seen;
};
std::string configDir();
std::string dataPath();
std::string backupDir();
std::string mustJSON(const Prefs& p);
Prefs loadPrefs();
std::optional<std::string> savePrefs(bool accepted, const std::map<std::string, bool>& seen);
void trimBackups();
// Gives the folder of the copies kept while the document changes, inside the backup folder.
std::string recentDir();
// Keeps a copy of the document just stored when the newest recent copy is half an hour old or
// there is none, and trims them to the newest 48. Failures are silent: the save has succeeded.
void keepRecent(std::string_view doc);
// Gives the local calendar date as YYYY-MM-DD.
std::string today();

// Guards prefs.json between the endpoints that read and rewrite it.
extern std::mutex prefsLock;
// Notes the stamp of a data.json this process wrote and checked, and whether it holds a byte that
// a reply to the page escapes: the state goes on answering from that file without checking it again.
void noteCheckedData(const fileStamp& stamp, bool markup);

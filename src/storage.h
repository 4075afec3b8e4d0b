// Storage: the data folder with the preferences and the state the page starts from, and the daily
// backups of the stored document.
#pragma once

#include <ctime>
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
// Keeps a copy of the document stored at time at when the newest recent copy is half an hour older
// or there is none, and trims them to the newest 48. Failures are silent: the save has succeeded.
void keepRecent(std::string_view doc, std::time_t at);
// Gives the local calendar date as YYYY-MM-DD, today's or that of time t.
std::string today();
std::string dayOf(std::time_t t);
// A save whose copies are written after its reply says so before the reply (copiesBegun) and once
// they are written (copiesDone); the list and the reads of the copies wait until none is under
// way, so that they never give a copy older than the last save answered.
void copiesBegun();
void copiesDone();

// Guards prefs.json between the endpoints that read and rewrite it.
extern std::mutex prefsLock;
// Notes the stamp of a data.json this process wrote and checked, and whether it holds a byte that
// a reply to the page escapes: the state goes on answering from that file without checking it again.
void noteCheckedData(const fileStamp& stamp, bool markup);

// The revision of the stored document ("data.json") or of the draft ("draft.json") whose file has
// that stamp: an opaque text that changes with every stored change. It is the file's stamp and the
// count of this run's stores that gave the file that stamp, so that two stores a clock tick apart
// that happen to leave the same stamp still differ. A missing file has a revision too.
//
// The page's side of it: "/api/state" gives the document's revision in the reply header X-Rev
// (the draft's in X-Draft-Rev), and every successful POST of "/api/data" or "/api/draft" gives
// the revision it stored in X-Rev. A save that sends X-Base-Rev is stored only while the file is
// still at that revision; otherwise it is refused with 409, {"error": msg::staleBase} and the
// current revision in X-Rev, and no file is touched. A save without X-Base-Rev is stored as it
// always was.
std::string revisionOf(const fileStamp& stamp, bool isData);
// Notes, under the lock of its file and just before the rename, that a store is replacing the file
// at stamp old by one at stamp written: both keep their revisions while the rename is under way.
void noteStoring(const fileStamp& old, const fileStamp& written, bool isData);

// The endpoints of the local server, by the file that holds them; routes.cpp maps the paths to
// them. Each is a function of the request; the /api/ ones give an outcome that the frame turns
// into the reply.
#pragma once

#include <functional>

#include "records.h"
#include "replies.h"

// host.cpp: the program itself and the browser.
result ping(const request& rq);
result quit(const request& rq);
result link(const request& rq);
reply goSite(const request& rq);
// Sets what quit runs, shortly after it has answered.
void setQuit(std::function<void()> quitFn);

// pages.cpp: the print window's page of a print job.
reply kitPage(const request& rq);

// storage.cpp: the state of the program, the agreement, the daily backups.
result state(const request& rq);
result accept(const request& rq);
result backups(const request& rq);
result backupRead(const request& rq);

// save.cpp: the stored document and the draft.
result draft(const request& rq);
result data(const request& rq);

// news_endpoint.cpp: the maker's news and the notices the teacher closed.
result newsReply(const request& rq);
result adSeen(const request& rq);

// output.cpp: files for the teacher and other programs, and the output folder.
result backupFile(const request& rq);
result csv(const request& rq);
result exportFile(const request& rq);
result folder(const request& rq);

// grading.cpp: grading sessions kept as the teacher works and found again by their exam, and the
// class's results as a spreadsheet.
result gradingSave(const request& rq);
result gradings(const request& rq);
result gradingRead(const request& rq);
result gradingXlsx(const request& rq);

// print.cpp: printing and PDF.
result print(const request& rq);
result pdf(const request& rq);

// docx_endpoint.cpp: Word files.
result docx(const request& rq);

// keys.cpp: the keys of answer sheets as printed, for grading to say which right answers changed.
result sheetKeysWrite(const request& rq);
result sheetKeysRead(const request& rq);

// argfiles.cpp: backup files given on a command line.
result openArg(const request& rq);
result argFile(const request& rq);

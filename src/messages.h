// The server's user-facing texts, exactly as the pages and the documents show them: written once
// here and used by name, the tests included.
#pragma once

#include <string>

namespace msg {
inline const std::string badBody = "המידע שנשלח לא תקין";
inline const std::string badLink = "קישור לא תקין";
inline const std::string noStart = "התוכנה לא הצליחה להיפתח. נסו להפעיל מחדש את המחשב.";
inline const std::string kitGone = "החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.";
inline const std::string saveFailed = "השמירה לא הצליחה";
// A save made on a stored document that another window has changed since.
inline const std::string staleBase = "המבחנים השתנו בחלון אחר";
inline const std::string notFound = "לא נמצא";
inline const std::string noEdge =
    "לשמירה כ-PDF צריך את הדפדפן Edge שמגיע עם ווינדוס. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"Microsoft Print to PDF\".";
inline const std::string pdfFailed =
    "שמירת ה-PDF לא הצליחה. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"Microsoft Print to PDF\".";
// What a grading session's file is called after its exam's title: "מבחן בחשבון · בדיקה.json".
inline const std::string gradingName = " · בדיקה";
// The same, where the browser's own print dialog is the way to a PDF file.
inline const std::string noBrowserHere =
    "לשמירה כ-PDF צריך דפדפן Chromium או Edge. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"שמירה כ-PDF\".";
inline const std::string pdfFailedHere =
    "שמירת ה-PDF לא הצליחה. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"שמירה כ-PDF\".";
// The output folder as the messages of the pages name it where the system is Windows: the
// Documents folder's Hebrew name and the program's folder ("מסמכים\Tarsilo").
inline const std::string documentsShown = "מסמכים\\";
inline const std::string docxFailed = "שמירת קובץ ה-Word לא הצליחה";
// Why a file could not be written, said beside the message of what failed. On Windows a refused
// write into Documents is nearly always Controlled Folder Access, which schools turn on.
inline const std::string writeBlocked =
    "Windows חוסם כתיבה לתיקייה הזאת (גישה מבוקרת לתיקיות). אפשר לאפשר ל-Tarsilo גישה ב'אבטחת Windows'.";
inline const std::string writeDenied = "אין הרשאה לכתוב בתיקייה הזאת.";
inline const std::string readOnlyDisk = "התיקייה הזאת נמצאת על דיסק שאפשר רק לקרוא ממנו.";
inline const std::string diskFull = "אין מספיק מקום פנוי בדיסק.";
inline const std::string fileBusy = "תוכנה אחרת מחזיקה את הקובץ פתוח.";
// Gives message with reason beside it, as one text.
inline std::string because(const std::string& message, const std::string& reason) {
    if (reason.empty()) return message;
    return message + (message.ends_with(".") ? " " : ". ") + reason;
}
// The words around the page number in a Word file's footer: " · עמוד 2 מתוך 5".
inline const std::string wordPage = " · עמוד ";
inline const std::string wordOf = " מתוך ";
// The same words in an English and in an Arabic file.
inline const std::string wordPageEn = " · Page ";
inline const std::string wordOfEn = " of ";
inline const std::string wordPageAr = " · صفحة ";
inline const std::string wordOfAr = " من ";
}  // namespace msg

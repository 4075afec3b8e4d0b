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
inline const std::string notFound = "לא נמצא";
inline const std::string noEdge =
    "לשמירה כ-PDF צריך את הדפדפן Edge שמגיע עם ווינדוס. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"Microsoft Print to PDF\".";
inline const std::string pdfFailed =
    "שמירת ה-PDF לא הצליחה. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"Microsoft Print to PDF\".";
// The same, where the browser's own print dialog is the way to a PDF file.
inline const std::string noBrowserHere =
    "לשמירה כ-PDF צריך דפדפן Chromium או Edge. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"שמירה כ-PDF\".";
inline const std::string pdfFailedHere =
    "שמירת ה-PDF לא הצליחה. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"שמירה כ-PDF\".";
// The output folder as the messages of the pages name it where the system is Windows: the
// Documents folder's Hebrew name and the program's folder ("מסמכים\Tarsilo").
inline const std::string documentsShown = "מסמכים\\";
inline const std::string docxFailed = "שמירת קובץ ה-Word לא הצליחה";
// The words around the page number in a Word file's footer: " · עמוד 2 מתוך 5".
inline const std::string wordPage = " · עמוד ";
inline const std::string wordOf = " מתוך ";
}  // namespace msg

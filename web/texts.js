// The editor's own texts: buttons, messages and dialogs, each by a name, so that the code and the
// tests use one copy. The texts printed on sheets and in Word are Core's, not these.
var Texts = (function () {
  "use strict";

  // The texts that name a limit take its figure from where the limit is set.
  var LIMITS = (typeof Core !== "undefined" ? Core : require("./core.js")).LIMITS;

  return {
    // ---------- the shell: server calls, dialogs, the first start ----------

    // ---------- the editor: the list, the form, the preview, the outputs ----------

    // ---------- the question bank ----------
    bankTitle: "🗃️ מאגר השאלות",
    bankSearch: "🔍 חיפוש בכל השאלות",
    bankType: "סוג השאלה",
    bankAllTypes: "כל הסוגים",
    bankSubject: "מקצוע",
    bankAllSubjects: "כל המקצועות",
    bankClass: "כיתה",
    bankAllClasses: "כל הכיתות",
    bankImport: "📥 ייבוא",
    bankClose: "סגירה",
    bankPick: "לסמן את השאלה",
    bankCopy: "➕ להעתיק",
    bankMore: "להציג עוד",
    bankNone: "לא נמצאו שאלות.",
    bankNoExam: "אין מבחן פתוח להעתיק אליו.",
    bankTrue: "נכון",
    bankFalse: "לא נכון",
    bankPoints: function (p) { return "(" + p + " נק׳)"; },
    bankCopyPicked: function (n) { return "➕ להעתיק את המסומנות" + (n ? " (" + n + ")" : ""); },
    bankFound: function (n) { return n === 1 ? "נמצאה שאלה אחת." : "נמצאו " + n + " שאלות."; },
    bankCopied: function (n) { return n === 1 ? "✓ השאלה הועתקה." : "✓ הועתקו " + n + " שאלות."; },
    bankWhereAfter: function (title, n) { return "יועתקו אל ״" + title + "״ אחרי שאלה " + n + "."; },
    bankWhereEnd: function (title) { return "יועתקו לסוף המבחן ״" + title + "״."; },

    // ---------- import and export ----------
    // The messages a file can end in; each leaves the document as it was.
    impNotZip: "הקובץ לא נראה כמו קובץ Word.",
    impTooBig: "הקובץ גדול מדי לקריאה.",
    impEntities: "הקובץ מכיל הגדרות XML שהתוכנה לא קוראת.",
    impBadXml: "הקובץ לא נראה כמו קובץ XML של Moodle.",
    impSlow: "קריאת הקובץ ארכה יותר מדי. אפשר להעתיק את הטקסט ולהדביק אותו כאן.",
    impNoLib: "קריאת קובצי Word לא זמינה כרגע.",
    impNone: "לא נמצאו שאלות.",
    // Short notes shown beside what the review list holds.
    impPic: "יש כאן תמונה, והיא לא נשמרת",
    impMoreOpts: "היו יותר מ-" + LIMITS.options + " תשובות, נשארו " + LIMITS.options + " הראשונות",
    impMorePairs: "היו יותר מ-" + LIMITS.pairs + " זוגות, נשארו " + LIMITS.pairs + " הראשונים",
    impMulti: "היו כמה תשובות נכונות, נשארה אחת",
    impMoreAns: "היו כמה תשובות אפשריות, נשארה הראשונה",
    // Why a question was left out; a kind the program lacks is named after impKind.
    impBraces: "סוגריים מסולסלים לא סגורים",
    impNoAnswers: "אין בה תשובות",
    impNumeric: "שאלה מספרית, אין סוג כזה בתוכנה",
    impKind: "סוג שאלה שאין בתוכנה: ",
    impKinds: {
      numerical: "שאלה מספרית", calculated: "שאלה מחושבת", calculatedsimple: "שאלה מחושבת",
      calculatedmulti: "שאלה מחושבת", multianswer: "שאלה משובצת (Cloze)", description: "קטע מידע",
      ddwtos: "גרירה לטקסט", gapselect: "בחירת מילים חסרות", ddimageortext: "גרירה לתמונה",
      ddmarker: "סימון על תמונה", randomsamatch: "התאמה אקראית", random: "שאלה אקראית", ordering: "סידור"
    },
    // The steps of reading a file, as the page shows them while it waits.
    impChecking: "בודקים את הקובץ...",
    impReading: "קוראים את הקובץ...",
    impFinding: "מזהים שאלות...",
    impTitle: "📥 ייבוא שאלות",
    impIntro: "מקובץ Word, מקובץ GIFT או Moodle XML, או מטקסט שמדביקים כאן. לפני שמוסיפים, רואים כל שאלה ומתקנים.",
    impChoose: "📄 בחירת קובץ",
    impPaste: "טקסט להדבקה",
    impPasteHere: "אפשר להדביק כאן שאלות",
    impRead: "🔍 לזהות שאלות בטקסט",
    impAsNew: "➕ כמבחן חדש",
    impToCur: "➕ למבחן הנוכחי",
    impBack: "↩ חזרה",
    impGuess: "ניחוש",
    impKeep: "להוסיף את השאלה",
    impType: "סוג השאלה",
    impTrue: "נכון",
    impFalse: "לא נכון",
    impAnswer: "התשובה:",
    impMore: "להציג עוד",
    impExam: "מבחן",
    impImported: "מבחן מיובא",
    impRight: function (letter) { return "התשובה הנכונה " + letter; },
    impLines: function (n) { return n + " שורות לתשובה"; },
    impPoints: function (p) { return p + " נק׳"; },
    impCount: function (n) { return n === 1 ? "שאלה אחת" : n + " שאלות"; },
    impSummary: function (all, kept) {
      return (all === 1 ? "נמצאה שאלה אחת" : "נמצאו " + all + " שאלות") + (kept !== all ? ", יתווספו " + kept : "") +
        ". מה שמסומן ״ניחוש״ כדאי לבדוק.";
    },
    impSkipped: function (title, reason) { return "דילגנו על ״" + title + "״: " + reason; },
    impAdded: function (n) { return n === 1 ? "✓ נוספה שאלה אחת." : "✓ נוספו " + n + " שאלות."; },
    expTitle: "📤 ייצוא ל-Moodle",
    expIntro: "קובץ שאפשר לייבא למאגר השאלות של Moodle.",
    expCur: "המבחן הנוכחי",
    expAll: "כל המבחנים",
    expGift: "💾 GIFT",
    expXml: "💾 Moodle XML",
    expNone: "אין מבחנים לייצוא.",
    expSaved: "הקובץ נשמר בתיקייה \"מסמכים\\__TITLE__\".",
    expFolder: "📁 לתיקייה",

    // ---------- the grading screen ----------
    gradeTitle: "בדיקת גיליונות תשובות",
    gradeClose: "סגירה",
    gradeAdd: "📷 הוספת גיליונות (תמונות או PDF)",
    gradeReading: "קורא גיליונות",
    gradeOf: "מתוך",
    gradeFinished: "הקריאה הסתיימה",
    gradeSave: "💾 שמירת הבדיקה",
    gradeOpen: "📂 פתיחת בדיקה שמורה",
    gradeCsv: "📊 שמירה כ-CSV",
    gradeConfirm: "✔ אישור הגיליון",
    gradeCheck: "לבדיקה",
    gradeDone: "מאושר",
    gradeNone: "ללא סימון",
    gradeName: "שם",
    gradeSid: "מספר תלמיד",
    gradeVersion: "גרסה",
    gradeQuestion: "שאלה",
    gradePoints: "נקודות",
    gradeGrade: "ציון",
    gradeRight: "ענו נכון",
    gradeWrong: "שגויה נפוצה",
    gradeDisc: "מדד הבחנה",
    // The answers of a true-or-false question, by the letters its bubbles carry.
    gradeTrue: "נ",
    gradeFalse: "ל",
    gradeNoSheet: "למבחן הזה אין גיליון תשובות",
    gradeOtherSession: "קובץ הבדיקה שייך למבחן אחר",
    gradeBadSession: "קובץ הבדיקה לא תקין",
    gradeSaved: "הבדיקה נשמרה",
    gradeNoImage: "התמונה לא נשמרת בקובץ הבדיקה",
    gradePageMissing: "חסר עמוד",
    gradeMethod: "שיטה",
    gradeFirst: "הראשונות",
    gradeBest: "הטובות",
    gradeBestOption: "הטובות מביניהן",
    gradePickOf: "ענו על",
    gradePickFrom: "מתוך",
    // After a printed sheet whose right answers were mended since: the numbers go between.
    gradeKeyAt: "המפתח השתנה מאז ההדפסה בשאלות ",
    gradeKeyAtOne: "המפתח השתנה מאז ההדפסה בשאלה ",
    gradeKeyNow: ". הציונים לפי המפתח הנוכחי.",
    gradeKeyChanged: "המפתח השתנה מאז ההדפסה. הציונים לפי המפתח הנוכחי.",
    gradeOldTitle: "גיליון שהודפס לפני שינוי",
    gradeOldSheet: "הגיליון הודפס לפני שהמפתח שונה. לבדוק לפי המפתח הנוכחי?",
    gradeOldYes: "לבדוק",
    gradeOldSkip: "לא לבדוק",
    gradeOldNo: "לא נבדק: הגיליון הודפס לפני שהמפתח שונה",
    gradeHandRead: "לקרוא כ",
    gradePage: "עמוד",
    gradeDoubt: { two: "שני סימונים", erased: "סימון מחוק?", light: "סימון חלש", blank: "ספרה חסרה" },

    // ---------- end ----------
    _: null
  };
})();
if (typeof module !== "undefined") module.exports = Texts;

// The exam's language in the editor: the menu in the exam's details, the language and direction
// its text fields take (so that spell check and the caret follow it) and its name in the list.
var ExamLang = (function () {
  "use strict";

  var C = typeof Core !== "undefined" ? Core : require("./core.js");
  var T = typeof Texts !== "undefined" ? Texts : require("./texts.js");
  var FIELDS = "input[type=text],input:not([type]),textarea";
  var HAS = Object.prototype.hasOwnProperty;

  // Gives the markup of the language menu of exam e, for the exam's details.
  function menu(e) {
    var at = C.langOf(e), h = "<label class=\"check\">" + C.esc(T.langLabel) + " <select data-f=\"lang\" aria-label=\"" +
      C.esc(T.langLabel.replace(/:$/, "")) + "\">";
    C.LANGS.forEach(function (l) {
      h += "<option value=\"" + l + "\" lang=\"" + l + "\"" + (l === at ? " selected" : "") + ">" + C.esc(T.langNames[l]) + "</option>";
    });
    return h + "</select></label>";
  }

  // Sets exam e's language to v as the stored exam keeps it (Hebrew unwritten); gives whether it
  // changed. The versions of an exam do not depend on it.
  function set(e, v) {
    var was = C.langOf(e), l = C.langOf({ lang: v });
    if (l === "he") delete e.lang;
    else if (!HAS.call(e, "lang") && HAS.call(e, "updated")) {
      // Stored as the cleaning orders it: the language just before the stamp.
      var u = e.updated;
      delete e.updated;
      e.lang = l;
      e.updated = u;
    } else e.lang = l;
    return l !== was;
  }

  // Gives the name the exam list shows beside exam e, "" for a Hebrew one.
  function name(e) {
    var l = C.langOf(e);
    return l === "he" ? "" : T.langNames[l];
  }

  // Gives the text fields under root their exam's language and direction; a Hebrew exam's fields
  // follow the page's own.
  function apply(root, e) {
    if (!root || !root.querySelectorAll) return;
    var l = C.langOf(e), list = root.querySelectorAll(FIELDS);
    for (var i = 0; i < list.length; i++) {
      if (list[i].type === "search") continue;
      if (l === "he") { list[i].removeAttribute("lang"); list[i].removeAttribute("dir"); } else {
        if (list[i].getAttribute("lang") !== l) list[i].setAttribute("lang", l);
        if (list[i].getAttribute("dir") !== C.dirOf(e)) list[i].setAttribute("dir", C.dirOf(e));
      }
    }
  }

  // Keeps the fields under root in the language of exam(), whatever redraws them: the form, a
  // card replaced, an undone step.
  function follow(root, exam) {
    var again = function () { apply(root, exam()); };
    new MutationObserver(again).observe(root, { childList: true, subtree: true });
    // The menu's own change is the page's to make first; the fields follow once it has.
    root.addEventListener("input", function (ev) {
      if (ev.target.getAttribute && ev.target.getAttribute("data-f") === "lang") setTimeout(again, 0);
    });
    again();
  }

  return { menu: menu, set: set, name: name, apply: apply, follow: follow };
})();
if (typeof module !== "undefined") module.exports = ExamLang;

// The formula editor: a dialog where a teacher builds a formula by typing and clicking and gets
// its TeX back, on the editing library the program carries (loaded when the dialog first opens,
// so the editor opens as fast as before); and the pure reading of a text's formulas that the
// editor's fields need, which Node loads too.
var MathEdit = (function () {
  "use strict";

  var R = typeof Rich !== "undefined" ? Rich : typeof require === "function" ? require("./rich.js") : null;

  var TEXTS = {
    title: "נוסחה",
    ok: "הכנסה",
    cancel: "ביטול",
    close: "סגירה",
    keys: "סימנים",
    hint: "מקלידים כרגיל: / לשבר, ^ לחזקה, _ לאינדקס. Tab עובר לתיבה הבאה, Enter מכניס, Esc מבטל.",
    noLib: "לא הצלחנו לפתוח את עורך הנוסחאות."
  };

  // The buttons: what each puts into the formula (#@ takes what is selected, #? is a box to
  // fill) and how it is named to a screen reader.
  var KEYS = [
    ["\\frac{#@}{#?}", "שבר", "a\u2044b"],
    ["#@^{#?}", "חזקה", "x\u207F"],
    ["#@_{#?}", "אינדקס תחתון", "x\u2099"],
    ["\\sqrt{#@}", "שורש", "\u221A"],
    ["\\sqrt[#?]{#@}", "שורש מסדר n", "\u207F\u221A"],
    ["\\pm", "פלוס מינוס", "\u00B1"],
    ["\\cdot", "כפל", "\u00B7"],
    ["\\div", "חילוק", "\u00F7"],
    ["\\le", "קטן או שווה", "\u2264"],
    ["\\ge", "גדול או שווה", "\u2265"],
    ["\\ne", "שונה", "\u2260"],
    ["\\pi", "פאי", "\u03C0"],
    ["\\angle", "זווית", "\u2220"],
    ["^{\\circ}", "מעלות", "\u00B0"],
    ["\\vec{#@}", "וקטור", "v\u20D7"],
    ["\\overrightarrow{#@}", "וקטור בין נקודות", "AB\u20D7"],
    ["\\left[#?,#?\\right]", "קטע סגור", "[a,b]"],
    ["\\left(#?,#?\\right)", "קטע פתוח", "(a,b)"],
    ["\\begin{cases}#?\\\\#?\\end{cases}", "מערכת משוואות", "{\u2009\u22EE"]
  ];

  // ---------- the formulas of a text (pure) ----------

  // Gives the formulas of text s as { from, to, tex }: s.slice(from, to) is the formula with its
  // dollar signs. They are paired as the rich reader pairs them: \$ is no sign, and an empty
  // pair is none.
  function formulas(s) {
    s = String(s == null ? "" : s);
    var out = [];
    for (var i = 0; i < s.length; i++) {
      if (s[i] === "\\") { i++; continue; }
      if (s[i] !== "$") continue;
      for (var j = i + 1; j < s.length; j++) {
        if (s[j] === "\\") { j++; continue; }
        if (s[j] === "$") break;
      }
      if (j >= s.length) break;
      if (j === i + 1) continue;
      out.push({ from: i, to: j + 1, tex: s.slice(i + 1, j) });
      i = j;
    }
    return out;
  }

  // Gives the formula of text s that caret (a position between characters) stands inside,
  // between its dollar signs, or null: the editor opens again on it.
  function around(s, caret) {
    var all = formulas(s);
    for (var i = 0; i < all.length; i++) if (caret > all[i].from && caret < all[i].to) return all[i];
    return null;
  }

  // Gives { text, caret } once formula tex is put into text s whose selection runs from start to
  // end: in place of the formula the selection is inside, else in place of the selection; the
  // caret lands after it. An empty tex takes the formula out.
  function put(s, start, end, tex) {
    s = String(s == null ? "" : s);
    var f = around(s, start), g = around(s, end);
    if (f && g && f.from === g.from) { start = f.from; end = f.to; }
    var piece = tex ? "$" + tex + "$" : "";
    return { text: s.slice(0, start) + piece + s.slice(end), caret: start + piece.length };
  }

  var HEBREW = /[\u0590-\u05FF]/;

  // Gives whether the source between a pair of dollar signs reads as a formula rather than as
  // prices ("$5 or $10"): it hugs its signs as TeX does, holds no Hebrew, and has a command, a
  // power, an index, a brace, a relation or a letter, or works out sums of numbers.
  function reads(tex, next) {
    if (!tex || /^\s|\s$/.test(tex) || HEBREW.test(tex)) return false;
    // "$5-$10": the closing sign stands before a number, so these are amounts.
    if (next !== undefined && /[0-9]/.test(next)) return false;
    if (/\\[A-Za-z]+|[\^_{}=<>]/.test(tex)) return true;
    if (/[A-Za-z]/.test(tex)) return true;
    return /[0-9)]\s*[+\-*\/]\s*[0-9(]/.test(tex);
  }

  // Gives whether a text that is not yet rich uses the rich forms on purpose: a formula that reads
  // as one, or **bold** / __underlined__ words. The card offers to turn them on; a text that only
  // holds amounts such as "$5" gets no offer.
  function offer(s) {
    s = String(s == null ? "" : s);
    var found = formulas(s).some(function (f) { return reads(f.tex, s[f.to]); });
    if (found || !R) return found;
    return R.parse(s).some(function (x) { return x.math === undefined && (x.b || x.u); });
  }

  // Gives the TeX the editing library wrote, without its empty boxes, which the typesetter of
  // the sheets does not know.
  function tidy(tex) {
    return brace(String(tex || "").replace(/\\placeholder(?:\[[^\]]*\])?\{\}/g, "")).trim();
  }

  // Gives tex with the arguments of each fraction and root in braces: the library writes
  // "\frac34", which prints the same but reads badly where the teacher sees the source.
  function brace(tex) {
    var out = "", i = 0, m, RE = /\\(d?frac|tfrac|sqrt)(?![A-Za-z])/g;
    while ((m = RE.exec(tex))) {
      var j = m.index + m[0].length, args = m[1] === "sqrt" ? 1 : 2, got = "";
      if (m[1] === "sqrt" && tex[j] === "[") {
        var k = tex.indexOf("]", j);
        if (k < 0) continue;
        got += tex.slice(j, k + 1);
        j = k + 1;
      }
      for (var n = 0; n < args; n++) {
        while (tex[j] === " ") j++;
        var a = arg(tex, j);
        if (!a) break;
        got += a[0];
        j = a[1];
      }
      out += tex.slice(i, m.index) + m[0] + got;
      i = j;
      RE.lastIndex = j;
    }
    return out + tex.slice(i);
  }

  // Gives [argument in braces, where it ends] of the argument of a command that starts at j.
  function arg(tex, j) {
    var c = tex[j];
    if (c === undefined || c === "}") return null;
    if (c === "{") {
      for (var k = j, depth = 0; k < tex.length; k++) {
        if (tex[k] === "\\") { k++; continue; }
        if (tex[k] === "{") depth++;
        else if (tex[k] === "}" && --depth === 0) return ["{" + brace(tex.slice(j + 1, k)) + "}", k + 1];
      }
      return null;
    }
    if (c === "\\") {
      var m = /^\\(?:[A-Za-z]+|.)/.exec(tex.slice(j));
      return m ? ["{" + m[0] + "}", j + m[0].length] : null;
    }
    return ["{" + c + "}", j + 1];
  }

  // ---------- the dialog ----------

  var ID = "meDlg";
  var CSS = "#meDlg .dlg{max-width:760px;width:92vw}" +
    "#meDlg .mekeys{display:flex;flex-wrap:wrap;gap:6px;margin:10px 0;direction:rtl}" +
    "#meDlg .mekeys button{min-width:46px;height:42px;padding:0 8px;font-size:19px;border-radius:8px;direction:ltr;" +
    "border:1.5px solid rgba(244,246,252,.35);background:transparent;color:inherit;cursor:pointer;font-family:inherit}" +
    "#meDlg .mekeys button:hover{border-color:var(--gold,#b08a2e)}" +
    "#meDlg .mekeys button:focus-visible{outline:3px solid var(--gold,#b08a2e);outline-offset:1px}" +
    "#meDlg math-field{display:block;width:100%;box-sizing:border-box;min-height:64px;font-size:28px;" +
    "padding:8px 12px;border:1.5px solid var(--line,#c8cde0);border-radius:10px;direction:ltr;" +
    // The formula is seen as it prints: dark on white.
    "background:#fff;color:#121a33;--caret-color:#121a33;--selection-background-color:#cfe0ff}" +
    "#meDlg math-field:focus-within{outline:3px solid var(--gold,#b08a2e)}" +
    "#meDlg math-field::part(menu-toggle),#meDlg math-field::part(virtual-keyboard-toggle){display:none}" +
    "#meDlg .mehint{font-size:14px;opacity:.8;margin:8px 0 0}";

  var lib = null, state = null;

  function esc(s) {
    return String(s).replace(/[&<>"']/g, function (c) { return "&#" + c.charCodeAt(0) + ";"; });
  }

  // Gives a promise of the editing library in window win, loaded the first time the dialog opens.
  function load(win) {
    if (win.MathLive && win.MathLive.MathfieldElement) return Promise.resolve(win.MathLive);
    if (lib) return lib;
    lib = new Promise(function (ok, fail) {
      var s = win.document.createElement("script");
      s.src = "/lib/mathlive.js";
      s.onload = function () {
        var M = win.MathLive;
        if (!M || !M.MathfieldElement) return fail(new Error(TEXTS.noLib));
        // Its fonts come from the program; it plays no sounds and shows no keyboard of its own.
        M.MathfieldElement.fontsDirectory = "/lib/mathlive";
        M.MathfieldElement.soundsDirectory = null;
        ok(M);
      };
      s.onerror = function () { fail(new Error(TEXTS.noLib)); };
      win.document.head.appendChild(s);
    });
    lib.catch(function () { lib = null; });
    return lib;
  }

  function markup() {
    var keys = KEYS.map(function (k, i) {
      return "<button type=\"button\" data-key=\"" + i + "\" tabindex=\"" + (i ? -1 : 0) + "\" aria-label=\"" + esc(k[1]) +
        "\" title=\"" + esc(k[1]) + "\">" + esc(k[2]) + "</button>";
    }).join("");
    return "<div class=\"dlg\" role=\"dialog\" aria-modal=\"true\" aria-labelledby=\"meTitle\">" +
      "<button type=\"button\" class=\"x\" data-close=\"" + ID + "\" aria-label=\"" + esc(TEXTS.close) + "\">×</button>" +
      "<h2 id=\"meTitle\">" + esc(TEXTS.title) + "</h2>" +
      "<div class=\"mekeys\" role=\"toolbar\" aria-label=\"" + esc(TEXTS.keys) + "\">" + keys + "</div>" +
      "<div class=\"mebox\"></div>" +
      "<p class=\"mehint\">" + esc(TEXTS.hint) + "</p>" +
      "<div class=\"foot\"><button type=\"button\" class=\"btn btn--gold\" data-me=\"ok\">" + esc(TEXTS.ok) + "</button>" +
      "<button type=\"button\" class=\"btn\" data-close=\"" + ID + "\">" + esc(TEXTS.cancel) + "</button></div></div>";
  }

  // Makes the dialog in document doc once: its box, its buttons and its field.
  function build(doc, M) {
    var d = doc.getElementById(ID);
    if (d) return d;
    var st = doc.createElement("style");
    st.textContent = CSS;
    doc.head.appendChild(st);
    d = doc.createElement("div");
    d.id = ID;
    d.className = "overlay";
    d.hidden = true;
    d.innerHTML = markup();
    doc.body.appendChild(d);
    var mf = new M.MathfieldElement();
    mf.id = "meField";
    mf.setAttribute("dir", "ltr");
    mf.setAttribute("aria-labelledby", "meTitle");
    mf.mathVirtualKeyboardPolicy = "manual";
    d.querySelector(".mebox").appendChild(mf);
    mf.menuItems = [];
    d.addEventListener("click", function (ev) {
      var b = ev.target.closest("[data-key], [data-me]");
      if (!b) return;
      if (b.hasAttribute("data-me")) return done();
      key(mf, +b.getAttribute("data-key"));
    });
    // A click on a button leaves the field its caret and selection.
    d.addEventListener("mousedown", function (ev) { if (ev.target.closest("[data-key]")) ev.preventDefault(); });
    d.addEventListener("keydown", function (ev) { onKey(ev, d, mf); }, true);
    return d;
  }

  function key(mf, i) {
    mf.insert(KEYS[i][0], { selectionMode: "placeholder", focus: true, format: "latex" });
  }

  // The dialog's own keys, ahead of the field's: Enter puts the formula in and Escape leaves,
  // except while a command is being typed after a backslash, where both belong to the field;
  // the buttons are one stop for Tab, the arrows go along them.
  function onKey(ev, d, mf) {
    var inField = ev.target === mf, plain = !ev.ctrlKey && !ev.altKey && !ev.metaKey && !ev.shiftKey;
    if (inField && mf.mode === "latex") return;
    if (ev.key === "Escape") {
      ev.preventDefault();
      ev.stopPropagation();
      close(d);
      return;
    }
    if (ev.key === "Enter" && plain && inField) {
      ev.preventDefault();
      ev.stopPropagation();
      done();
      return;
    }
    var b = ev.target.closest && ev.target.closest("[data-key]");
    if (!b) return;
    var all = [].slice.call(d.querySelectorAll("[data-key]")), at = all.indexOf(b), to = -1;
    if (ev.key === "ArrowLeft") to = (at + 1) % all.length;
    else if (ev.key === "ArrowRight") to = (at + all.length - 1) % all.length;
    else if (ev.key === "Home") to = 0;
    else if (ev.key === "End") to = all.length - 1;
    if (to < 0) return;
    ev.preventDefault();
    all.forEach(function (x, k) { x.tabIndex = k === to ? 0 : -1; });
    all[to].focus();
  }

  function close(d) {
    state = null;
    if (typeof Base !== "undefined" && Base.close) Base.close(ID);
    else d.hidden = true;
  }

  function done() {
    var s = state, d = document.getElementById(ID);
    if (!s) return;
    var tex = tidy(s.mf.getValue("latex"));
    close(d);
    s.onDone(tex);
  }

  // Opens the editor on formula tex (TeX without its dollar signs, or "" for a new one); once the
  // teacher puts it in, onDone gets the formula's TeX ("" when it was emptied). Closing the
  // dialog otherwise calls nothing. Gives a promise that settles once the dialog shows, or fails
  // with the user's message when the library cannot be loaded.
  function open(tex, onDone, win) {
    win = win || window;
    return load(win).then(function (M) {
      var d = build(win.document, M), mf = d.querySelector("math-field");
      state = { mf: mf, onDone: onDone || function () {} };
      mf.setValue(String(tex || ""), { silenceNotifications: true });
      if (typeof Base !== "undefined" && Base.open) Base.open(ID, mf);
      else d.hidden = false;
      mf.focus();
      mf.executeCommand("moveToMathfieldEnd");
      return mf;
    });
  }

  // Gives whether the dialog is open.
  function shown() {
    var d = typeof document !== "undefined" && document.getElementById(ID);
    return !!(d && !d.hidden);
  }

  return { TEXTS: TEXTS, KEYS: KEYS, formulas: formulas, around: around, put: put, reads: reads, offer: offer,
    tidy: tidy, load: load, open: open, shown: shown };
})();
if (typeof module !== "undefined") module.exports = MathEdit;

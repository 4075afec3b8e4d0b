// The formula editor on the cards: the ∑ button and Alt+= open it on the formula at the caret
// (or a new one), a double-click on a formula in the preview opens it on that formula, and a
// card whose plain text holds a formula or marks offers to read them as such.
var FormulaTools = (function () {
  "use strict";
  var E = Editor, T = Texts, $ = Base.$, esc = Core.esc;

  // The fields that may hold a formula, in a question card or a section card.
  var FIELDS = "textarea[data-k=text], input[data-o], input[data-p], textarea[data-k=answer], input[data-k=answer], textarea[data-sk=text]";

  // Gives the question (or section) that card c stands for in exam e, or null.
  function recordOf(e, c) {
    if (!c) return null;
    return c.hasAttribute("data-sec") ? Core.byId(e.sections || [], c.getAttribute("data-sec")) :
      Core.byId(e.questions, c.getAttribute("data-q"));
  }

  // Gives the texts of question (or section) Q that the sheet reads as rich when Q is.
  function texts(Q) {
    var out = [Q.text || ""].concat(Q.options || [], typeof Q.answer === "string" ? [Q.answer] : []);
    (Q.pairs || []).forEach(function (p) { out.push(p[0], p[1]); });
    return out;
  }

  // Gives the markup of the offer to read Q's marks, or "" when Q is rich or holds none: a text
  // that only has amounts such as "$5" is never offered, and never changes by itself.
  function offer(Q) {
    if (Q.rich || !texts(Q).some(MathEdit.offer)) return "";
    return "<button type=\"button\" class=\"btn sbtn offer\" data-richon>" + esc(T.richOffer) + "</button>";
  }

  // Opens the editor for card c of exam e on field el (the card's text when not given): on the
  // formula the caret stands in, else on a new one in place of the selection.
  function edit(e, c, el) {
    var Q = recordOf(e, c);
    if (!el || !c.contains(el)) {
      var last = E.lastField;
      el = last && c.contains(last) ? last : c.querySelector(c.hasAttribute("data-sec") ? "textarea[data-sk=text]" : "textarea[data-k=text]");
    }
    if (!Q || !el) return;
    var v = el.value, a = el.selectionStart, z = el.selectionEnd, f = MathEdit.around(v, a), sel = v.slice(a, z).trim();
    // A selection of Latin letters and signs is the formula to start from; words stay words.
    var tex = f ? f.tex : sel && !/[\u0590-\u05FF]/.test(sel) ? sel : "";
    if (!f && a !== z && !tex) a = z;
    MathEdit.open(tex, function (got) { write(e, Q, c, el, a, z, got); }).catch(function (err) {
      Base.toast(err.message, null, true);
    });
  }

  // Puts formula tex into field el whose selection was a..z, as one step with the switch that
  // makes it count.
  function write(e, Q, c, el, a, z, tex) {
    if (!el.isConnected) return;
    var v = el.value, r = MathEdit.put(v, a, z, tex);
    el.focus();
    if (r.text !== v) {
      Steps.begin(el, e);
      if (!Q.rich && tex) { Q.rich = true; Doc.touch(e); }
      el.value = r.text;
      el.dispatchEvent(new Event("input", { bubbles: true }));
      Steps.commit();
    }
    el.setSelectionRange(r.caret, r.caret);
    showOffer(e, c);
  }

  // Shows or takes away the offer on card c as its texts now read.
  function showOffer(e, c) {
    var Q = recordOf(e, c), tools = c && c.querySelector(".qtools");
    if (!Q || !tools) return;
    var old = tools.querySelector("[data-richon]"), h = offer(Q);
    if (!h && old) tools.removeChild(old);
    else if (h && !old) {
      var hint = tools.querySelector(".hint");
      if (hint) hint.insertAdjacentHTML("beforebegin", h); else tools.insertAdjacentHTML("beforeend", h);
    }
  }

  // Makes the question (or section) of card c rich, as one step, and draws its card again.
  function richOn(e, c) {
    var Q = recordOf(e, c), sec = c.hasAttribute("data-sec");
    if (!Q || Q.rich) return;
    var path = sec ? Steps.exPath(e).concat("sections") : Steps.qPath(e, Q);
    var focus = sec ? "[data-sec=\"" + CSS.escape(Q.id) + "\"] [data-sk=text]" : "[data-q=\"" + CSS.escape(Q.id) + "\"] [data-k=text]";
    var s = Steps.act(Steps.inExam(e, [path]), function () { Q.rich = true; Doc.touch(e); }, focus);
    if (!s) return;
    Doc.save();
    if (sec) {
      var t = c.querySelector(".qtools [data-richon]");
      if (t) t.parentNode.removeChild(t);
    } else Form.replaceCard(c, e, e.questions.indexOf(Q));
    var f = document.querySelector(focus);
    if (f) f.focus();
    Preview.sched();
  }

  function onClick(ev) {
    var b = ev.target.closest && ev.target.closest("button[data-richon]"), e = Doc.cur();
    if (b && e) richOn(e, b.closest("[data-q], [data-sec]"));
  }

  // A text typed or pasted may now hold marks to offer, or no longer.
  function onInput(ev) {
    var el = ev.target, e = Doc.cur();
    if (!e || !el.matches || !el.matches(FIELDS)) return;
    showOffer(e, el.closest("[data-q], [data-sec]"));
  }

  // Alt+= (the equation key of word processors), read by its place on the keyboard: the editor
  // on the formula at the caret.
  function onKey(ev) {
    if (!ev.altKey || ev.ctrlKey || ev.metaKey || ev.code !== "Equal") return;
    var el = ev.target, e = Doc.cur(), c = el.closest && el.closest("[data-q], [data-sec]");
    if (!e || !c || !el.matches(FIELDS)) return;
    ev.preventDefault();
    E.lastField = el;
    edit(e, c, el);
  }

  // A double-click on a formula in the preview finds the first field of the form holding it in
  // a rich question or section, puts the caret inside it and opens the editor there.
  function onPreviewClick(ev) {
    var fx = ev.target.closest && ev.target.closest(".fx[data-tex]"), e = Doc.cur();
    if (!fx || !e) return;
    var tex = fx.getAttribute("data-tex"), cards = $("editor").querySelectorAll("[data-q], [data-sec]");
    for (var i = 0; i < cards.length; i++) {
      var Q = recordOf(e, cards[i]);
      if (!Q || !Q.rich) continue;
      var fields = cards[i].querySelectorAll(FIELDS);
      for (var k = 0; k < fields.length; k++) {
        var f = MathEdit.formulas(fields[k].value).filter(function (x) { return x.tex === tex; })[0];
        if (!f) continue;
        ev.preventDefault();
        var el = fields[k];
        el.focus();
        el.setSelectionRange(f.from + 1, f.from + 1);
        E.lastField = el;
        edit(e, cards[i], el);
        return;
      }
    }
  }

  // Wires the cards and the preview frame, whose document is new after many redraws.
  function start() {
    var ed = $("editor"), f = $("pvf");
    ed.addEventListener("click", onClick);
    ed.addEventListener("input", onInput);
    ed.addEventListener("keydown", onKey);
    f.addEventListener("load", function () {
      var d = f.contentDocument;
      if (d) d.addEventListener("dblclick", onPreviewClick);
    });
  }

  return { offer: offer, edit: edit, start: start };
})();

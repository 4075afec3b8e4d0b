// The export to Moodle: the current exam or all of them written as GIFT or Moodle XML and saved
// in the program's folder of documents, from a dialog of its own or the Word dialog's button. The
// dialog tells beforehand what a GIFT file would leave out, and then offers Moodle XML first.
(function (I) {
  "use strict";

  var esc = (typeof Core !== "undefined" ? Core : require("./core.js")).esc;
  var T = typeof Texts !== "undefined" ? Texts : require("./texts.js");
  var H = null;

  function $(id) { return document.getElementById(id); }

  function buildExport() {
    if ($("expDlg")) return;
    Base.dialog("expDlg", T.expTitle,
      "<p>" + esc(T.expIntro) + "</p>" +
      "<label class=\"check\"><input type=\"radio\" name=\"expWhat\" value=\"cur\" checked> " + esc(T.expCur) + "</label>" +
      "<label class=\"check\"><input type=\"radio\" name=\"expWhat\" value=\"all\"> " + esc(T.expAll) + "</label>" +
      "<div id=\"expNote\" class=\"hint\" role=\"status\" hidden></div>" +
      "<div class=\"foot\"><button type=\"button\" class=\"btn btn--gold\" id=\"expGift\">" + esc(T.expGift) + "</button>" +
      "<button type=\"button\" class=\"btn\" id=\"expXml\">" + esc(T.expXml) + "</button></div>");
    $("expGift").addEventListener("click", function () { exportAs(".gift"); });
    $("expXml").addEventListener("click", function () { exportAs(".xml"); });
    document.querySelectorAll("input[name=expWhat]").forEach(function (r) { r.addEventListener("change", note); });
  }

  function chosen() {
    var e = H.cur();
    return document.querySelector("input[name=expWhat]:checked").value === "all" ? H.doc().exams : e ? [e] : [];
  }

  // Tells what a GIFT file of the chosen exams leaves out, and where something is, puts Moodle XML first.
  function note() {
    var g = I.giftLosses(chosen()), h = "";
    if (g.pictures) h += "<p>" + esc(T.expGiftPics(g.pictures)) + "</p>";
    if (g.left.length) {
      h += "<p>" + esc(T.expGiftLeft(g.left.length)) + "</p><ul>" + g.left.map(function (l) {
        return "<li>" + esc(T.expLeftOne(l.title, l.n, l.reason)) + "</li>";
      }).join("") + "</ul>";
    }
    $("expNote").innerHTML = h;
    $("expNote").hidden = !h;
    $("expGift").className = h ? "btn" : "btn btn--gold";
    $("expXml").className = h ? "btn btn--gold" : "btn";
  }

  function exportAs(ext) {
    var all = document.querySelector("input[name=expWhat]:checked").value === "all";
    var e = H.cur(), D = H.doc();
    var list = all ? D.exams : e ? [e] : [];
    if (!list.length) { Base.toast(T.expNone, null, true); return; }
    var text = ext === ".gift" ? I.writeGift(list) : I.writeMoodle(list);
    Base.close("expDlg");
    Base.api("/api/export", { name: all ? T.expAll : e.title, ext: ext, text: text }).then(function () {
      Base.toast(T.expSaved, [[T.expFolder, function () {
        Base.api("/api/folder", {}).catch(function () {});
      }]]);
    }, function (x) { Base.toast(x && x.message ? x.message : String(x), null, true); });
  }

  function openExport() {
    buildExport();
    var c = document.querySelector("input[name=expWhat][value=cur]");
    c.disabled = !H.cur();
    if (c.disabled) document.querySelector("input[name=expWhat][value=all]").checked = true;
    note();
    Base.open("expDlg");
  }

  // Wires the export to the editor, through the same h as the import's hook.
  function hookExport(h) {
    H = h;
    var b = $("expBtn");
    if (b) b.addEventListener("click", openExport);
    // Where the Word button opens a dialog of its own, the export to Moodle stands in it too.
    var foot = document.querySelector("#wdDlg .foot");
    if (foot && !$("wdExp")) {
      b = document.createElement("button");
      b.type = "button";
      b.className = "btn";
      b.id = "wdExp";
      b.textContent = T.expTitle;
      b.addEventListener("click", function () { Base.close("wdDlg"); openExport(); });
      foot.appendChild(b);
    }
  }

  Object.assign(I._, { hookExport: hookExport });
})(typeof Import !== "undefined" ? Import : require("./import.js"));

// The printed sheets cut into A4 pages by the print page itself, so that each page carries the
// exam's title, its version and "עמוד N מתוך M" counted within its own sheet, and so that a tall
// question runs on to the next page instead of leaving the page above it almost blank.
var Pages = (function () {
  "use strict";

  var MM = 96 / 25.4;
  // A4 less the margins of the sheet: 14 mm above, 16 mm below, where the page line and the
  // credit stand, and 15 mm at each side.
  var PAGE_H = 297, TOP = 14, BOTTOM = 16, SIDE = 15;
  var BODY = (PAGE_H - TOP - BOTTOM) * MM;
  // A cut this close to where the unit's part on a page starts would leave a sliver with no
  // line in it (the few pixels above a question's heading): the unit goes on to the next page.
  var SLIVER = 2 * MM;

  // The page's own margins are none, so the browser finds no room for its date and address
  // header; the sheet's margins are drawn inside each page box instead.
  var CSS = [
    "@page{size:A4 portrait;margin:0}",
    "@page{@bottom-center{content:none}}",
    "html,body{margin:0;padding:0}",
    ".cr{display:none}",
    ".sp{position:relative;width:210mm;height:" + PAGE_H + "mm;padding:" + TOP + "mm " + SIDE + "mm " +
      BOTTOM + "mm;overflow:hidden;break-after:page;page-break-after:always;background:#fff}",
    ".sp:last-child{break-after:auto;page-break-after:auto}",
    "@media screen{body{background:#d9dfec}.sp{margin:0 auto 6mm;box-shadow:0 2px 12px rgba(11,29,73,.22)}}",
    ".sl{overflow:hidden}",
    ".pl{position:absolute;left:" + SIDE + "mm;right:" + SIDE + "mm;bottom:8.5mm;display:flex;" +
      "justify-content:space-between;gap:6mm;font-size:8.5pt;line-height:1.3;color:#4a5675;" +
      "border-top:1px solid #c9cfdd;padding-top:1mm}",
    ".pl span:first-child{overflow:hidden;text-overflow:ellipsis;white-space:nowrap}",
    ".pl span:last-child{white-space:nowrap}",
    ".pc{position:absolute;left:0;right:0;bottom:3.5mm;text-align:center;font-size:8pt;line-height:1.3;" +
      "color:#5d6784}"
  ].join("\n");

  // Gives the page number line of page n of m, in language lang (Hebrew without one).
  function label(n, m, lang) {
    return lang && typeof Core !== "undefined" ? Core.words(lang).say("page", n, m) : "עמוד " + n + " מתוך " + m;
  }

  // Gives the pages of one sheet as lists of slices [unit, from, to] (offsets in px inside the
  // unit). Each unit is { h, cuts, lead }: its height with the space under it, the offsets at
  // which it may be cut (between lines and rows), and the height that each page it runs on to
  // repeats above it (a key's head row). A unit of at most half a page is never cut: it goes
  // to the next page whole, so a page ends early only when it is already more than half full. A
  // taller one fills what is left of its page and runs on.
  function plan(units, H) {
    H = H || BODY;
    var pages = [[]], y = 0;
    function next() { pages.push([]); y = 0; }
    for (var u = 0; u < units.length; u++) {
      var h = units[u].h, cuts = (units[u].cuts || []).filter(function (c) { return c > 0 && c < h; });
      cuts.sort(function (a, b) { return a - b; });
      if (y + h <= H + 0.5) { pages[pages.length - 1].push([u, 0, h]); y += h; continue; }
      if (h <= H / 2 || !cuts.length) {
        if (y > 0) next();
        if (h <= H + 0.5 || !cuts.length) { pages[pages.length - 1].push([u, 0, h]); y += h; continue; }
      }
      var from = 0, lead = units[u].lead || 0;
      var left = function () { return H - y - (from > 0 ? lead : 0); };
      while (h - from > left() + 0.5) {
        var room = from + left(), c = -1;
        for (var k = 0; k < cuts.length; k++) if (cuts[k] >= from + SLIVER && cuts[k] <= room + 0.5) c = cuts[k];
        if (c < 0) {
          if (y > 0) { next(); continue; }
          c = room;
        }
        pages[pages.length - 1].push([u, from, c]);
        next();
        from = c;
      }
      pages[pages.length - 1].push([u, from, h]);
      y += h - from + (from > 0 ? lead : 0);
    }
    if (pages.length > 1 && !pages[pages.length - 1].length) pages.pop();
    return pages;
  }

  // ---------- on the print page ----------

  function tops(els, base) {
    var out = [];
    for (var i = 0; i < els.length; i++) {
      var r = els[i].getBoundingClientRect();
      if (r.height > 0) out.push(r.top - base);
    }
    return out;
  }

  // The offsets inside a question or a key at which a page may end: before each answer line,
  // each row of options or pairs, each key row, and each line of a long question text.
  function cutsOf(el, base) {
    var c = tops(el.querySelectorAll(".opts>div,.tf,.ln,.mt>div,.end,tbody tr,.qh"), base);
    var tx = el.querySelectorAll(".tx,.intro,.stx");
    for (var i = 0; i < tx.length; i++) {
      var r = document.createRange();
      r.selectNodeContents(tx[i]);
      var rects = r.getClientRects();
      for (var k = 0; k < rects.length; k++) c.push(rects[k].top - base);
    }
    return c;
  }

  // Lays out the sheets of the page's body as page boxes. marks holds, for each sheet in order,
  // the text of its page line (the title, and the version when there are two). credit is the
  // line at the foot of every page.
  function lay(doc, marks, credit) {
    var body = doc.body, sheets = [].slice.call(body.querySelectorAll(".pg"));
    var probe = doc.createElement("div");
    probe.style.cssText = "position:absolute;visibility:hidden;top:0;right:0;width:" + (210 - 2 * SIDE) + "mm";
    body.appendChild(probe);
    var main = doc.createElement("main");
    var out = [];
    // Copies of one sheet are laid out alike: each sheet's markup is measured once.
    var known = {}, extra = "", dir = null, lang = null;
    sheets.forEach(function (pg, si) {
      // An answer sheet is one page already, every mark where its layout says: never cut.
      if (pg.classList.contains("as")) { out.push(pg.cloneNode(true)); return; }
      // A sheet's own kind (large print), direction and language stay on each of its page boxes.
      extra = [].slice.call(pg.classList).filter(function (c) { return c !== "pg"; }).join(" ");
      dir = pg.getAttribute("dir");
      lang = pg.getAttribute("lang");
      var same = known[pg.innerHTML];
      if (same) { build(same.kids, same.units, same.widths, same.pages, marks[si]); return; }
      probe.appendChild(pg);
      var kids = [].slice.call(pg.children), units = [], widths = [];
      var end = pg.getBoundingClientRect().bottom;
      kids.forEach(function (el, i) {
        var top = el.getBoundingClientRect().top;
        var next = i + 1 < kids.length ? kids[i + 1].getBoundingClientRect().top : end +
          parseFloat(getComputedStyle(el).marginBottom || "0");
        var head = el.querySelector("thead");
        widths[i] = head ? [].map.call(head.querySelectorAll("th"), function (th) {
          return th.getBoundingClientRect().width;
        }) : null;
        units.push({ h: Math.max(0, next - top), cuts: cutsOf(el, top),
          lead: head ? head.getBoundingClientRect().height : 0 });
      });
      var pages = plan(units, BODY);
      known[pg.innerHTML] = { kids: kids, units: units, widths: widths, pages: pages };
      build(kids, units, widths, pages, marks[si]);
      probe.removeChild(pg);
    });

    function build(kids, units, widths, pages, mark) {
      pages.forEach(function (slices, n) {
        var sp = doc.createElement("div");
        sp.className = extra ? "sp " + extra : "sp";
        if (dir) sp.setAttribute("dir", dir);
        if (lang) sp.setAttribute("lang", lang);
        slices.forEach(function (s) {
          var el = kids[s[0]];
          if (s[1] === 0 && s[2] >= units[s[0]].h) { sp.appendChild(el.cloneNode(true)); return; }
          // A cut unit shows through a window: the part between its two cuts, nothing more.
          var head = s[1] > 0 && el.querySelector("thead");
          if (head) {
            // A key that runs on to the next page repeats its head row there.
            var box = doc.createElement("div"), t = doc.createElement("table");
            box.className = "key";
            var copy = head.cloneNode(true), was = head.querySelectorAll("th"), now = copy.querySelectorAll("th");
            // Its columns keep the widths they have over the rows below.
            t.style.tableLayout = "fixed";
            for (var w = 0; w < was.length; w++) now[w].style.width = widths[s[0]][w] + "px";
            t.appendChild(copy);
            box.appendChild(t);
            box.firstChild.style.marginTop = "0";
            sp.appendChild(box);
          }
          var win = doc.createElement("div");
          win.className = "sl";
          win.style.height = (s[2] - s[1]) + "px";
          var part = el.cloneNode(true);
          part.style.marginTop = (-s[1]) + "px";
          win.appendChild(part);
          sp.appendChild(win);
        });
        var pl = doc.createElement("div");
        pl.className = "pl";
        var a = doc.createElement("span"), b = doc.createElement("span");
        a.textContent = mark || "";
        b.textContent = label(n + 1, pages.length, lang);
        pl.appendChild(a);
        pl.appendChild(b);
        sp.appendChild(pl);
        var pc = doc.createElement("div");
        pc.className = "pc";
        pc.textContent = lang && typeof Core !== "undefined" ? Core.words(lang).say("credit") : credit;
        sp.appendChild(pc);
        out.push(sp);
      });
    }
    body.removeChild(probe);
    var cr = body.querySelector(".cr");
    body.textContent = "";
    out.forEach(function (sp) { main.appendChild(sp); });
    body.appendChild(main);
    if (cr) body.appendChild(cr);
    return out.length;
  }

  return { CSS: CSS, BODY: BODY, label: label, plan: plan, lay: lay };
})();
if (typeof module !== "undefined") module.exports = Pages;

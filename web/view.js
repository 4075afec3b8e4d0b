// How large the main window's preview draws the printed sheet: fitted to its panel or at a zoom
// the teacher chose, in the panel or over the whole window. The choice is kept by the page (local
// storage), never in the exam document.
var View = (function () {
  "use strict";

  var KEY = "tarsilo.preview";
  var STEPS = [0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1, 1.25, 1.5];
  var SHEET = 794;

  // Gives the scale of the sheet in an area of the given width: the zoom when one is set, else
  // the width that fits (never above 1).
  function scale(width, zoom) {
    if (zoom > 0) return zoom;
    var s = Math.min(1, (width - 24) / SHEET);
    return s > 0 ? s : 1;
  }

  // Gives the zoom one step larger (dir 1) or smaller (dir -1) than the scale now shown.
  function step(now, dir) {
    var i;
    if (dir > 0) {
      for (i = 0; i < STEPS.length; i++) if (STEPS[i] > now + 0.001) return STEPS[i];
      return STEPS[STEPS.length - 1];
    }
    for (i = STEPS.length - 1; i >= 0; i--) if (STEPS[i] < now - 0.001) return STEPS[i];
    return STEPS[0];
  }

  // Gives the zoom after one press of + (dir 1) or − (dir -1) in an area of that width: a step
  // that passes the fitting size stops there (zoom 0), so the fitted view can always be had back.
  function next(width, zoom, dir) {
    var fit = scale(width, 0), now = scale(width, zoom), to = step(now, dir);
    if (zoom > 0 && ((now < fit && to >= fit) || (now > fit && to <= fit))) return 0;
    return to;
  }

  // Gives the stored choice, { zoom, full }, from anything a storage may hold.
  function read(store) {
    var v = null;
    try { v = JSON.parse(store && store.getItem(KEY)); } catch (e) { v = null; }
    v = v && typeof v === "object" ? v : {};
    return { zoom: STEPS.indexOf(v.zoom) >= 0 ? v.zoom : 0, full: v.full === true };
  }

  function write(store, v) {
    try { store.setItem(KEY, JSON.stringify({ zoom: v.zoom, full: v.full })); } catch (e) { /* a page without storage forgets */ }
  }

  return { scale: scale, step: step, next: next, read: read, write: write, STEPS: STEPS };
})();
if (typeof module !== "undefined") module.exports = View;

// The reader against the ways students mark and the ways sheets come back: sheets drawn here from
// the layout with their printed rings and letters, marked with fills, ticks, crosses, dots and
// erasures, then scanned, photographed, thresholded to one bit, bent by a lens and shadowed.
// Every question ends right, flagged for the teacher, or silently wrong; no sheet is refused.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { Core } = require("./load.js");
const Grade = require(path.join(__dirname, "..", "..", "web", "grade.js"));

// ---------- the printed sheet, flat, as reflectance ----------

const S = 8; // raster pixels a millimetre of the flat sheet

function flatSheet() {
  const w = 210 * S, h = 297 * S;
  return { w, h, g: new Float32Array(w * h).fill(1) };
}

// Paints the points of a shape given by its box in mm and a test inside it; "min" keeps the darker
// of ink and what is there (ink over print), "set" covers it.
function paint(F, x0, y0, x1, y1, inside, level, mode) {
  const u0 = Math.max(0, Math.floor(x0 * S)), u1 = Math.min(F.w - 1, Math.ceil(x1 * S));
  const v0 = Math.max(0, Math.floor(y0 * S)), v1 = Math.min(F.h - 1, Math.ceil(y1 * S));
  for (let v = v0; v <= v1; v++) for (let u = u0; u <= u1; u++) {
    const x = (u + 0.5) / S, y = (v + 0.5) / S;
    if (!inside(x, y)) continue;
    const i = v * F.w + u;
    F.g[i] = mode === "set" ? level : Math.min(F.g[i], level);
  }
}
const rect = (F, x, y, w, h, level) => paint(F, x, y, x + w, y + h, () => true, level);
const discAt = (F, cx, cy, r, level, mode) => paint(F, cx - r, cy - r, cx + r, cy + r, (x, y) => Math.hypot(x - cx, y - cy) <= r, level, mode);
const ringAt = (F, cx, cy, r, wd, level) => paint(F, cx - r, cy - r, cx + r, cy + r, (x, y) => { const d = Math.hypot(x - cx, y - cy); return d <= r && d >= r - wd; }, level);
function stroke(F, pts, wd, level) {
  for (let k = 0; k + 1 < pts.length; k++) {
    const [ax, ay] = pts[k], [bx, by] = pts[k + 1], len2 = (bx - ax) ** 2 + (by - ay) ** 2;
    paint(F, Math.min(ax, bx) - wd, Math.min(ay, by) - wd, Math.max(ax, bx) + wd, Math.max(ay, by) + wd, (x, y) => {
      const t = Math.max(0, Math.min(1, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / len2));
      return Math.hypot(x - ax - t * (bx - ax), y - ay - t * (by - ay)) <= wd / 2;
    }, level);
  }
}

// A printed letter: a few strokes in a 1.3 by 1.7 mm box, the same ones for the same label.
const PRINT = 0.36; // #4a5675 on white paper
function letter(F, label, cx, cy) {
  const c = label.charCodeAt(0), bits = (Math.imul(c, 2654435761) >>> 0) >>> 7;
  const L = cx - 0.65, R = cx + 0.65, T = cy - 0.85, B = cy + 0.85, lines = [];
  if (bits & 1) lines.push([[L, T], [R, T]]);
  if (bits & 2) lines.push([[L, B], [R, B]]);
  if (bits & 4 || lines.length === 0) lines.push([[R, T], [R, B]]);
  if (bits & 8) lines.push([[L, T + 0.5], [L, B]]);
  if (bits & 16 || lines.length < 2) lines.push([[L, T], [R, B]]);
  for (const l of lines) stroke(F, l, 0.25, PRINT);
}

// The sheet as printed: marks, title, fields, student-number grid, rows with their numbers,
// rings and letters, fill-in boxes, notes, the strip and the figures under it.
function printed(L, p) {
  const F = flatSheet(), pg = L.pages[p];
  for (const m of pg.marks) rect(F, m.x, m.y, m.size, m.size, 0.05);
  for (let k = 0; k < 14; k++) rect(F, 60 + k * 6.4, 18.6, 4.6, 3.6, 0.2);
  for (const f of Object.values(pg.fields)) { rect(F, f.x, f.y + f.h - 0.3, f.w, 0.3, PRINT); rect(F, f.x + f.w - 8, f.y + 4, 6, 3, PRINT); }
  const bubble = (b) => { ringAt(F, b.x, b.y, b.r, 0.35, PRINT); letter(F, b.label, b.x, b.y); };
  if (pg.sid) for (const c of pg.sid.cells) bubble({ ...c, label: String(c.value) });
  for (const it of pg.items) {
    rect(F, it.x - (it.n > 9 ? 1.6 : 0.8), it.y - 1.2, it.n > 9 ? 3.2 : 1.6, 2.4, 0.2);
    for (const b of it.bubbles) bubble(b);
    if (it.box) {
      const bx = it.box;
      for (const [x, y, w, h] of [[bx.x, bx.y, bx.w, 0.35], [bx.x, bx.y + bx.h - 0.35, bx.w, 0.35], [bx.x, bx.y, 0.35, bx.h], [bx.x + bx.w - 0.35, bx.y, 0.35, bx.h]]) rect(F, x, y, w, h, PRINT);
    }
    if (!it.bubbles.length && !it.box) for (let k = 0; k < 5; k++) rect(F, it.x - 24 + k * 3.4, it.y - 1, 2.4, 2, 0.5);
  }
  for (const q of pg.code.squares) if (q.on) rect(F, q.x, q.y, q.size, q.size, 0.05);
  // The figures under the strip and the credit line: 7 pt print, letter strokes.
  for (let k = 0; k < 26; k++) letter(F, String.fromCharCode(65 + k), 74.7 + k * 2.4, 266.7);
  for (let k = 0; k < 30; k++) letter(F, String.fromCharCode(97 + k), 70.7 + k * 2.4, 270.7);
  return F;
}

// ---------- marks ----------

// The kinds of marks, what each puts on the sheet around bubble b, and what the reader must give:
// a bubble (the student's answer), -1 (nothing), or null (the teacher must look).
const KINDS = {
  full: { meant: "on", draw: (F, b, r) => discAt(F, b.x + r(0.5), b.y + r(0.5), 1.9 + r(0.3), 0.1 + r(0.25) + 0.1) },
  tick: { meant: "on", draw: (F, b, r) => { const x = b.x + r(0.6), y = b.y + r(0.6); stroke(F, [[x - 1.6, y], [x - 0.4, y + 1.3], [x + 1.8, y - 1.7]], 0.45, 0.16); } },
  "small tick": { meant: "on", draw: (F, b, r) => { const x = b.x + r(0.8), y = b.y + r(0.8); stroke(F, [[x - 1.0, y + 0.2], [x - 0.3, y + 0.9], [x + 1.0, y - 0.9]], 0.35, 0.2); } },
  cross: { meant: "on", draw: (F, b, r) => { const x = b.x + r(0.5), y = b.y + r(0.5); stroke(F, [[x - 1.5, y - 1.5], [x + 1.5, y + 1.5]], 0.45, 0.15); stroke(F, [[x + 1.5, y - 1.5], [x - 1.5, y + 1.5]], 0.45, 0.15); } },
  // Pencil pressed lightly: it covers the printed letter and is far lighter than a pen.
  "light fill": { meant: "on", draw: (F, b, r) => discAt(F, b.x + r(0.3), b.y + r(0.3), 1.85, 0.66 + r(0.06), "set") },
  erased: { meant: "on", other: true, draw: (F, b, r, o) => { discAt(F, b.x, b.y, 2, 0.15); discAt(F, o.x + r(0.3), o.y + r(0.3), 1.9, 0.86, "set"); } },
  two: { meant: "look", other: true, draw: (F, b, r, o) => { discAt(F, b.x, b.y, 2, 0.15); discAt(F, o.x, o.y, 2, 0.2); } },
  dot: { meant: "look", draw: (F, b, r) => discAt(F, b.x + r(0.8), b.y + r(0.8), 0.45, 0.15) },
  blank: { meant: "none", draw: () => {} },
};

function rng(seed) {
  let s = seed >>> 0;
  return () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 4294967296);
}

// Marks every question of the page by the kinds in turn; gives the plan of each row.
function marked(L, p, seed) {
  const F = printed(L, p), pg = L.pages[p], r0 = rng(seed), names = Object.keys(KINDS), plans = [];
  const r = (a) => (r0() - 0.5) * 2 * a;
  pg.items.forEach((it, k) => {
    if (!it.bubbles.length) { plans.push(null); return; }
    const kind = names[(k + seed) % names.length], n = it.bubbles.length, on = Math.floor(r0() * n);
    const other = (on + 1 + Math.floor(r0() * (n - 1))) % n;
    KINDS[kind].draw(F, it.bubbles[on], r, it.bubbles[other]);
    plans.push({ kind, on, other });
  });
  let sid = null;
  if (pg.sid) {
    sid = Array.from({ length: pg.sid.digits }, () => Math.floor(r0() * 10));
    for (const c of pg.sid.cells) if (sid[c.digit] === c.value) discAt(F, c.x + r(0.4), c.y + r(0.4), 1.9, 0.15);
  }
  return { F, plans, sid };
}

// ---------- the camera or the scanner ----------

// Gives the sheet's point (mm) seen at each pixel: turned by turn, scale px a mm, then a barrel
// lens bend of strength k about the middle of the picture.
function optics({ scale, turn = 0, k = 0 }) {
  const W = Math.round(230 * scale), H = Math.round(317 * scale), cx = W / 2, cy = H / 2, D2 = cx * cx + cy * cy;
  const c = Math.cos(turn), s = Math.sin(turn);
  const forward = (x, y) => {
    const a = (x - 105) * scale, b = (y - 148.5) * scale, u = a * c - b * s, v = a * s + b * c, f = 1 + k * (u * u + v * v) / D2;
    return [cx + u * f, cy + v * f];
  };
  const back = (px, py) => {
    const dx = px - cx, dy = py - cy, rd2 = (dx * dx + dy * dy) / D2;
    let f = 1;
    for (let i = 0; i < 6; i++) f = 1 / (1 + k * rd2 * f * f);
    const u = dx * f / scale, v = dy * f / scale;
    return [105 + u * c + v * s, 148.5 - u * s + v * c];
  };
  return { W, H, forward, back };
}

// Gives the lens strength whose bend moves some point of the sheet by mm from where its four
// corner marks put it.
function bendFor(mm, scale, L) {
  const marks = L.pages[0].marks.map((m) => [m.x + m.size / 2, m.y + m.size / 2]);
  const worst = (k) => {
    const o = optics({ scale, k }), H = Grade.homography(marks.map((m) => o.forward(m[0], m[1])), marks);
    let w = 0;
    for (let y = 14; y <= 283; y += 3) for (let x = 14; x <= 196; x += 3) {
      const p = o.forward(x, y), q = Grade.apply(H, p[0], p[1]);
      w = Math.max(w, Math.hypot(q[0] - x, q[1] - y));
    }
    return w;
  };
  let k = 0.01;
  for (let i = 0; i < 4; i++) k *= mm / worst(k);
  return k;
}

// Takes the picture: light falling off across the sheet, a hard shadow's edge, the desk around,
// blur, noise, and a copier's one-bit threshold.
function shoot(F, o, { paper = 235, shade = 0, shadow = null, blur = 0, noise = 0, bits = 0, seed = 3 }) {
  const { W, H } = o, img = new Float32Array(W * H);
  for (let py = 0; py < H; py++) for (let px = 0; px < W; px++) {
    const [x, y] = o.back(px + 0.5, py + 0.5);
    let v;
    if (x < 0 || y < 0 || x >= 210 || y >= 297) v = 90;
    else {
      const fx = x * S - 0.5, fy = y * S - 0.5, x0 = Math.max(0, Math.min(F.w - 2, Math.floor(fx))), y0 = Math.max(0, Math.min(F.h - 2, Math.floor(fy)));
      const ax = Math.min(1, Math.max(0, fx - x0)), ay = Math.min(1, Math.max(0, fy - y0)), i = y0 * F.w + x0;
      const refl = (F.g[i] * (1 - ax) + F.g[i + 1] * ax) * (1 - ay) + (F.g[i + F.w] * (1 - ax) + F.g[i + F.w + 1] * ax) * ay;
      let light = paper * (1 - shade * x / 210);
      if (shadow && (x - shadow.x) * shadow.nx + (y - shadow.y) * shadow.ny > 0) light *= shadow.f;
      v = refl * light;
    }
    img[py * W + px] = v;
  }
  for (let pass = 0; pass < (blur ? 2 : 0); pass++) boxBlur(img, W, H, blur);
  const out = new Uint8Array(W * H), r = rng(seed);
  for (let i = 0; i < W * H; i++) {
    const v = img[i] + (r() - 0.5) * 2 * noise;
    out[i] = bits ? (v < bits ? 0 : 255) : Math.max(0, Math.min(255, Math.round(v)));
  }
  return { width: W, height: H, data: out };
}

function boxBlur(a, W, H, rad) {
  const t = new Float32Array(Math.max(W, H)), n = 2 * rad + 1;
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) { let s = 0; for (let d = -rad; d <= rad; d++) s += a[y * W + Math.max(0, Math.min(W - 1, x + d))]; t[x] = s / n; }
    for (let x = 0; x < W; x++) a[y * W + x] = t[x];
  }
  for (let x = 0; x < W; x++) {
    for (let y = 0; y < H; y++) { let s = 0; for (let d = -rad; d <= rad; d++) s += a[Math.max(0, Math.min(H - 1, y + d)) * W + x]; t[y] = s / n; }
    for (let y = 0; y < H; y++) a[y * W + x] = t[y];
  }
}

// ---------- the table ----------

// A shadow whose hard edge crosses the code strip slantwise, darkening the sheet's lower left.
const STRIP_SHADOW = { x: 100, y: 262, nx: -0.8, ny: 0.6, f: 0.42 };
// A shadow whose edge runs along the strip at a shallow slant: the paper above a square is lit
// where the square itself is dark.
const LONG_SHADOW = { x: 105, y: 263.2, nx: -0.06, ny: 1, f: 0.45 };
const WAYS = [
  { name: "scan 150 dpi", scale: 5.9, paper: 245, blur: 1, noise: 6 },
  { name: "phone photo", scale: 4.4, turn: 0.1, paper: 225, shade: 0.35, blur: 1, noise: 12 },
  { name: "coarse dim photo", scale: 3.3, turn: -0.06, paper: 200, shade: 0.3, blur: 1, noise: 16 },
  { name: "1-bit scan 200 dpi", scale: 7.87, paper: 250, noise: 8, bits: 128 },
  { name: "1-bit scan 150 dpi", scale: 5.9, paper: 250, noise: 8, bits: 140 },
  { name: "3 mm lens bend", scale: 4.4, bend: 3, paper: 228, shade: 0.2, blur: 1, noise: 10 },
  { name: "hard shadow over the strip", scale: 4.4, turn: 0.04, paper: 230, shadow: STRIP_SHADOW, blur: 1, noise: 10 },
  { name: "shadow along the strip", scale: 4.4, paper: 230, shadow: LONG_SHADOW, blur: 1, noise: 10 },
  { name: "bend, shadow, upside down", scale: 4.4, turn: Math.PI - 0.05, bend: 3, paper: 228, shadow: STRIP_SHADOW, blur: 1, noise: 10 },
];

const exam = Core.exam({ id: "marks", versions: 2, sheet: true, sid: 5, questions: Array.from({ length: 66 }, (_, i) =>
  (i % 9 === 4 ? { id: "t" + i, type: "tf", correct: i % 2 === 0, points: 1 } : i === 20 ? { id: "f", type: "fill", points: 2 }
    : { id: "m" + i, type: "mc", options: ["1", "2", "3", "4", "5"].slice(0, 3 + (i % 3)), correct: i % 3, points: 2 })) });

// Gives how one question's reading stands against what the student did.
function verdict(plan, rd) {
  const meant = KINDS[plan.kind].meant;
  if (rd.doubt) return "flagged";
  if (meant === "look") return "wrong";
  return rd.value === (meant === "on" ? plan.on : -1) ? "right" : "wrong";
}

// Reads the sheet of every way once: per way, the questions' verdicts and what went wrong.
function readAll() {
  return WAYS.map((way, wi) => {
    const v = wi % 2, L = Core.answerLayout(exam, v), { F, plans, sid } = marked(L, 0, 11 + wi);
    const o = optics({ scale: way.scale, turn: way.turn, k: way.bend ? bendFor(way.bend, way.scale, L) : 0 });
    const got = Grade.read(shoot(F, o, way), exam), verdicts = [], wrongs = [];
    for (const [k, p] of plans.entries()) {
      if (!p) continue;
      const what = !got.ok ? "refused" : verdict(p, got.items[k]);
      verdicts.push([p.kind, what]);
      if (what === "wrong") wrongs.push(`${way.name}: question ${k + 1}, ${p.kind} on ${p.on}, read ${got.items[k].value} fills ${got.items[k].fills.map((x) => x.toFixed(2))}`);
    }
    if (!got.ok) wrongs.push(`${way.name}: refused, ${got.error}`);
    else {
      assert.deepEqual([got.version, got.page, got.upside], [v, 0, way.turn > 3], way.name);
      // A digit left to the teacher is flagged, not wrong.
      const digits = got.sid.digits.map((d, i) => (d.doubt ? String(sid[i]) : String(d.value))).join("");
      if (digits !== sid.join("")) wrongs.push(`${way.name}: student number ${got.sid.text}, written ${sid.join("")}`);
    }
    return { way: way.name, ok: got.ok, verdicts, wrongs, got, o, L, scale: way.scale };
  });
}

let seen = null;
const results = () => (seen = seen || readAll());

test("the table of marks and ways: right, flagged, silently wrong, refused", (t) => {
  const tally = {}, add = (key, what) => {
    const x = (tally[key] = tally[key] || { right: 0, flagged: 0, wrong: 0, refused: 0 });
    x[what]++;
  };
  for (const r of results()) for (const [kind, what] of r.verdicts) { add(kind, what); add(r.way, what); }
  for (const [k, x] of Object.entries(tally)) t.diagnostic(`${k}: ${x.right} right, ${x.flagged} flagged, ${x.wrong} silently wrong, ${x.refused} refused`);
  // Scans, one-bit copies and a shadow across the strip: every question right or flagged.
  for (const r of results().filter((x) => ["scan 150 dpi", "1-bit scan 150 dpi", "hard shadow over the strip"].includes(x.way))) assert.deepEqual(r.wrongs, [], r.way);
  // A bent sheet and a shadow along the strip are read, not refused.
  for (const r of results().filter((x) => x.way !== "bend, shadow, upside down")) assert.ok(r.ok, r.way + ": " + r.wrongs.join("\n"));
});

test("no way back leaves a question silently wrong or a sheet refused", () => {
  assert.deepEqual(results().flatMap((r) => r.wrongs), []);
});

test("under a 3 mm bend each row is read where it stands, and the review draws its circles there", () => {
  const GV = require(path.join(__dirname, "..", "..", "web", "gradeview.js"));
  for (const name of ["3 mm lens bend", "bend, shadow, upside down"]) {
    const { got, o, L, scale } = results().find((r) => r.way === name), pg = L.pages[0], f = got.work.f;
    // How far (mm) a point put at pixel p stands from where bubble b truly is in the picture.
    const off = (b, p) => { const t = o.forward(b.x, b.y); return Math.hypot(p[0] * f - t[0], p[1] * f - t[1]) / scale; };
    let byCorners = 0, byReader = 0;
    pg.items.forEach((it, k) => {
      for (const b of it.bubbles) {
        byCorners = Math.max(byCorners, off(b, Grade.apply(got.H, b.x, b.y)));
        byReader = Math.max(byReader, off(b, Grade.apply(got.H, b.x + got.items[k].at[0], b.y + got.items[k].at[1])));
      }
    });
    assert.ok(byCorners > 2, `${name}: the bend moves some bubble ${byCorners.toFixed(2)} mm from where the corners put it`);
    assert.ok(byReader < 1, `${name}: a row read ${byReader.toFixed(2)} mm off its bubbles`);
    // The review, given the reading as the session keeps it, circles the bubbles themselves.
    const s = GV.session(exam);
    GV.add(s, "bent.jpg", got);
    const html = GV.reviewHTML(exam, s, 0, { [s.sheets[0].id + "/0"]: { url: "x", w: got.work.w, h: got.work.h, H: got.H } });
    const circles = [...html.matchAll(/<circle[^>]* cx="([-\d.]+)" cy="([-\d.]+)"[^>]* data-q="(\d+)" data-v="(\d+)"/g)];
    assert.equal(circles.length, pg.items.reduce((n, it) => n + it.bubbles.length, 0), name);
    for (const [, cx, cy, q, v] of circles) {
      const b = pg.items.find((it) => it.q === +q).bubbles[+v];
      assert.ok(off(b, [+cx, +cy]) < 1, `${name}: the circle of question ${q}, bubble ${v} is ${off(b, [+cx, +cy]).toFixed(2)} mm off`);
    }
  }
});

// Sections, four versions and answer sheets through the real window: the section cards of the
// editor with undo, the version count and answer-sheet settings, the preview's choices, the
// print dialog's job, a real PDF read back with pdftotext, and the Word files.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const H = require("../http/lib.js");
const L = require("./lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));

const plain = (s) => s.replace(/[\u200E\u200F\u202A-\u202E\u2066-\u2069]/g, "");
const card = (id) => "[data-q=\"" + id + "\"]";

function flat(n) {
  return Core.exam({ id: "flat", title: "מבחן פרקים", updated: 5000, questions: Array.from({ length: n }, (_, i) => (
    { id: "q" + (i + 1), type: "open", text: "שאלה " + (i + 1), points: 10 })) });
}

async function stored(app, pred, what) {
  return L.until(() => {
    const d = app.stored();
    const e = d && Core.byId(d.exams, d.cur);
    return e && pred(e) ? e : undefined;
  }, 4000, what);
}

// "q1 | S q2 q3" for an exam whose section S starts at q2.
function outline(e) {
  const at = {};
  for (const s of e.sections || []) at[s.first] = s.title || "?";
  return e.questions.map((q) => (at[q.id] ? "| " + at[q.id] + " " : "") + q.id).join(" ");
}

test("sections in the editor, through undo", { timeout: 120000 }, async (t) => {
  const app = await L.startApp({ accepted: true, data: { exams: [flat(5)], cur: "flat", settings: {} } });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app);
  await page.waitForSelector(card("q1"));
  const titleOf = (n) => "[data-sec]:nth-child(" + n + " of [data-sec]) [data-sk=title]";

  await t.test("a section starts at a question, and another at the end with a question of its own", async () => {
    await page.click(card("q2") + " [data-secb]");
    await page.waitForSelector("[data-sec] [data-sk=title]:focus");
    await page.keyboard.type("פרק א׳: הבנת הנקרא");
    await page.fill("[data-sec] [data-sk=text]", "קטע קריאה קצר.\nשורה שנייה.");
    await page.fill("[data-sec] [data-sk=pick]", "3");
    await page.click("[data-addsec]");
    await page.keyboard.type("פרק ב׳");
    const e = await stored(app, (x) => (x.sections || []).length === 2 && x.sections[1].title === "פרק ב׳", "two sections");
    assert.equal(outline(e), "q1 | פרק א׳: הבנת הנקרא q2 q3 q4 q5 | פרק ב׳ " + e.questions[5].id);
    assert.deepEqual([e.sections[0].text, e.sections[0].pick], ["קטע קריאה קצר.\nשורה שנייה.", 3]);
    // Pick 3 out of q2..q5 at 10 points: 30, with q1 and the new question's 0.
    assert.equal(await page.textContent("#qTot"), "6 שאלות · 40 נקודות (בפרקי בחירה לפי ממוצע)");
    await page.click(card("q3") + " [data-secb]");
    await page.click(card("q3") + " [data-secb]");
    assert.equal(await page.textContent("#toastText"), L.Texts.sectionStartsHere);
    await page.click("#toastX");
    await page.keyboard.press("Control+z");
    await stored(app, (x) => x.sections.length === 2, "the extra section taken back");
  });

  await t.test("moving and deleting questions keep each section's first question", async () => {
    // q2 opens section A: up takes it into the questions before the section, number unchanged.
    await page.click(card("q2") + " [data-mv='-1']");
    let e = await stored(app, (x) => x.sections[0].first === "q3", "q2 out of section A");
    assert.match(outline(e), /^q1 q2 \| פרק א׳: הבנת הנקרא q3 q4 q5 \| פרק ב׳/);
    await page.click(card("q3") + " [data-del]");
    e = await stored(app, (x) => x.sections[0].first === "q4", "section A from q4");
    assert.equal(await page.textContent("#toastText"), L.Texts.questionGone);
    // The only question of section B cannot leave it; the section moves instead.
    const last = e.questions.at(-1).id;
    assert.equal(await page.isDisabled(card(last) + " [data-mv='-1']"), true);
    await page.click(titleOf(2).replace(" [data-sk=title]", " [data-smv='-1']"));
    e = await stored(app, (x) => x.sections[0].title === "פרק ב׳", "section B moved up");
    assert.equal(outline(e), "q1 q2 | פרק ב׳ " + last + " | פרק א׳: הבנת הנקרא q4 q5");
    await page.keyboard.press("Control+z");
    e = await stored(app, (x) => x.sections[0].title !== "פרק ב׳", "the move taken back");
    assert.equal(outline(e), "q1 q2 | פרק א׳: הבנת הנקרא q4 q5 | פרק ב׳ " + last);
  });

  await t.test("deleting a section's last question asks when the section has text; undo brings both", async () => {
    await page.click(card("q5") + " [data-del]");
    await stored(app, (x) => x.questions.length === 4, "q5 deleted");
    await page.click(card("q4") + " [data-del]");
    await page.waitForSelector("#askDlg:not([hidden])");
    assert.match(await page.textContent("#askDlg"), /זו השאלה האחרונה בפרק ״פרק א׳: הבנת הנקרא״/);
    await page.keyboard.press("Escape");
    assert.equal((await L.saved(page, app)).exams[0].questions.length, 4, "cancel keeps it");
    await page.click(card("q4") + " [data-del]");
    await page.click("#askYes");
    let e = await stored(app, (x) => x.questions.length === 3, "q4 and its section gone");
    assert.equal(e.sections.length, 1);
    assert.equal(await page.textContent("#toastText"), L.Texts.questionAndSectionGone);
    await page.keyboard.press("Control+z");
    e = await stored(app, (x) => x.questions.length === 4, "undo");
    assert.equal(e.sections[0].text, "קטע קריאה קצר.\nשורה שנייה.");
    assert.equal(e.sections[0].first, "q4");
    // Deleting a section keeps its questions, in the section above (here none).
    await page.click("[data-sec] [data-sdel]");
    e = await stored(app, (x) => x.sections.length === 1, "section A deleted");
    assert.equal(e.questions.length, 4);
    assert.equal(await page.textContent("#toastText"), L.Texts.sectionGone);
    await page.click("[data-sec] [data-sdel]");
    e = await stored(app, (x) => !("sections" in x), "no sections left, none stored");
    assert.equal(e.questions.length, 4);
  });

  await t.test("version count, answer sheet, student number and the preview's choices", async () => {
    const tabs = () => page.$$eval("#pvSeg input", (x) => x.map((i) => i.value));
    assert.deepEqual(await tabs(), ["0", "1", "k"]);
    await page.selectOption("[data-f=versions]", "4");
    await page.check("[data-f=sheet]");
    await page.fill("[data-f=sid]", "15");
    await page.locator("[data-f=sid]").blur();
    const e = await stored(app, (x) => x.versions === 4 && x.sheet === true && x.sid === 12, "versions, sheet, sid");
    assert.equal(await page.inputValue("[data-f=sid]"), "12");
    assert.deepEqual(await tabs(), ["0", "1", "2", "3", "k", "s", "g"]);
    for (const [v, want] of [["3", "גרסה ד׳"], ["s", "גיליון תשובות"], ["g", "מפתח בדיקה"], ["k", "מפתח תשובות"]]) {
      await page.click("#pvSeg label:has(input[value='" + v + "'])");
      await L.previewText(page, want);
    }
    const seen = await page.frameLocator("#pvf").locator(".pg.as").count();
    assert.equal(seen, 0, "the key view holds no answer sheet");
    await page.click("#pvSeg label:has(input[value='s'])");
    await L.until(async () => (await page.frameLocator("#pvf").locator(".pg.as").count()) === 4 || undefined, 3000, "four answer sheets");
    await L.shot(page, "preview-answer-sheets");
    await page.uncheck("[data-f=sheet]");
    await stored(app, (x) => !("sheet" in x), "sheet off, not stored");
    assert.deepEqual(await tabs(), ["0", "1", "2", "3", "k"]);
    assert.equal(await page.isDisabled("[data-f=sid]"), true);
    assert.equal(e.sid, 12);
    assert.deepEqual(page.errors, []);
  });
});

// A Bagrut-style exam: a passage section answered 3 out of 4, and a closed-questions section.
function bagrut() {
  const qs = [
    { id: "p1", type: "open", text: "מה רצה הכותב לומר בפסקה הראשונה?", lines: 3, points: 10 },
    { id: "p2", type: "open", text: "הסבירו את הכותרת.", lines: 3, points: 10 },
    { id: "p3", type: "open", text: "מצאו בקטע שתי דוגמאות.", lines: 3, points: 10 },
    { id: "p4", type: "open", text: "מה דעתכם על סוף הסיפור?", lines: 3, points: 10 },
  ];
  for (let i = 1; i <= 7; i++) {
    qs.push({ id: "c" + i, type: "mc", text: "שאלה סגורה " + i, points: 10,
      options: ["שגוי" + i + "א", "נכון" + i, "שגוי" + i + "ב", "שגוי" + i + "ג"], correct: 1 });
  }
  qs.push({ id: "t1", type: "tf", text: "המשפט נכון.", correct: false, points: 0 });
  return Core.exam({ id: "bagrut1", title: "מבחן בגרות", versions: 4, sheet: true, sid: 6, updated: 9000, questions: qs,
    sections: [
      { id: "sa", title: "פרק א׳: הבנת הנקרא", text: "זהו קטע הקריאה.\nבו שתי שורות.", first: "p1", pick: 3 },
      { id: "sb", title: "פרק ב׳: שאלות סגורות", text: "", first: "c1", pick: 0 },
    ] });
}

const BROWSER = 'case "$1" in --headless*) exec /usr/bin/chromium "$@" ;; esac\nexit 0\n';

// Gives the words of each page of a PDF with their boxes in millimetres.
function words(file) {
  const html = execFileSync("pdftotext", ["-bbox", file, "-"], { encoding: "utf8" });
  return html.split("<page ").slice(1).map((p) => {
    const out = [];
    const re = /<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g;
    let m;
    while ((m = re.exec(p))) {
      const [x0, y0, x1, y1] = m.slice(1, 5).map((v) => +v * 25.4 / 72);
      out.push({ x: (x0 + x1) / 2, y: (y0 + y1) / 2, h: y1 - y0, text: plain(m[5].replace(/&amp;/g, "&")) });
    }
    return out;
  });
}

const pagesText = (file) => execFileSync("pdftotext", ["-layout", file, "-"], { encoding: "utf8" }).split("\f").slice(0, -1).map(plain);

test("four versions with answer sheets, printed to a real PDF and to Word", { timeout: 300000 }, async (t) => {
  const h = H.makeHome(BROWSER);
  const e = bagrut();
  fs.mkdirSync(h.data, { recursive: true });
  fs.writeFileSync(path.join(h.data, "data.json"), JSON.stringify({ exams: [e], cur: e.id, settings: {} }));
  fs.writeFileSync(path.join(h.data, "prefs.json"), '{\n "accepted": true\n}');
  const app = await H.start(h);
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await H.stop(app); H.remove(h); });
  const page = await L.openWindow(browser, app);
  await page.waitForSelector(card("p1"));
  assert.equal(await page.textContent("#qTot"), "12 שאלות · 100 נקודות (בפרקי בחירה לפי ממוצע)");

  const pdfs = () => (fs.existsSync(h.docs) ? fs.readdirSync(h.docs).filter((f) => f.endsWith(".pdf") && !f.includes(".part")) : []);
  const makePdf = async (setup) => {
    const before = pdfs();
    await page.click("#prBtn");
    await page.waitForSelector("#prDlg:not([hidden])");
    await setup();
    await page.click("#prPdf");
    await page.waitForSelector("#busy", { state: "hidden", timeout: 120000 });
    assert.match(await page.textContent("#toastText"), /קובץ ה-PDF נשמר/);
    const made = await L.until(() => pdfs().find((f) => !before.includes(f)), 120000, "the PDF");
    fs.mkdirSync(L.OUT, { recursive: true });
    fs.copyFileSync(path.join(h.docs, made), path.join(L.OUT, "sections-" + (pdfs().length) + ".pdf"));
    return path.join(h.docs, made);
  };

  // Every part: the exams, the keys, the answer sheets and the grading keys with the table.
  const all = await makePdf(async () => {
    assert.equal(await page.textContent("#prInfo"), "יודפסו המבחן וגיליונות התשובות, 4 גרסאות, א׳ עד ד׳, עותק אחד מכל גרסה.");
    assert.deepEqual(await page.$$eval("#prV input", (x) => x.map((i) => i.checked)), [true, true, true, true]);
    await page.check("#prK");
    await page.check("#prS");
    await page.check("#prG");
  });
  const text = pagesText(all), boxes = words(all);

  await t.test("each version's numbers stand where its answer sheet's layout puts them", () => {
    for (let v = 0; v < 4; v++) {
      const list = Core.version(e, v), L0 = Core.answerLayout(e, v, list);
      const at = text.findIndex((p) => p.includes("גיליון תשובות") && p.includes("גרסה " + Core.vname(v)));
      assert.ok(at >= 0, "the answer sheet of version " + Core.vname(v));
      for (const it of L0.pages[0].items) {
        const hit = boxes[at].find((w) => w.text === String(it.n) && Math.abs(w.x - it.x) < 3 && Math.abs(w.y - it.y) < 3);
        assert.ok(hit, `version ${Core.vname(v)}: number ${it.n} near (${it.x}, ${it.y}) mm`);
        for (const b of it.bubbles) {
          assert.ok(boxes[at].some((w) => w.text === b.label && Math.abs(w.x - b.x) < 2 && Math.abs(w.y - b.y) < 2),
            `version ${Core.vname(v)}: bubble ${b.label} of ${it.n}`);
        }
      }
      assert.ok(text[at].includes(L0.pages[0].code.text.split(" · ")[3]), "the grading hash in figures");
    }
  });

  await t.test("the keys give each version's right letters; the table ties the versions", () => {
    for (let v = 0; v < 4; v++) {
      const key = text.find((p) => p.includes("מפתח תשובות") && p.includes("גרסה " + Core.vname(v)) && p.includes("נכון1"));
      assert.ok(key, "the key of version " + Core.vname(v));
      const list = Core.version(e, v);
      list.forEach((en, i) => {
        if (en.q.type !== "mc") return;
        const letter = Core.HEBL[en.order.indexOf(1)];
        assert.match(key, new RegExp(letter + "\\s*·\\s*" + en.q.options[1] + "(\\s|$)"), `version ${v}, question ${i + 1}`);
      });
    }
    assert.ok(text.some((p) => p.includes("טבלת גרסאות") && p.includes("גרסה ד׳")), "the cross-version table");
    assert.ok(text.some((p) => p.includes("מפתח בדיקה")), "the grading keys");
    // pdftotext moves the colon and the figures of mixed lines about, so the words are read apart.
    const exams = text.filter((p) => p.includes("הבנת הנקרא") && p.includes("זהו קטע הקריאה"));
    assert.equal(exams.length, 4, "the passage on each version's sheet");
    assert.ok(exams.every((p) => /ענו על\s*3\s*מתוך\s*4\s*השאלות/.test(p)));
  });

  await t.test("large print: more pages and larger type, the rest unchanged", async () => {
    const only = async (large) => makePdf(async () => {
      await page.uncheck("#prK");
      await page.uncheck("#prS");
      await page.uncheck("#prG");
      for (const v of ["1", "2", "3"]) await page.uncheck("#prV input[data-pv='" + v + "']");
      if (large) await page.check("#prL"); else await page.uncheck("#prL");
    });
    const normal = await only(false), large = await only(true);
    const size = (file) => {
      // pdftotext -bbox gives Hebrew words in the page's visual order, letters right to left.
      const hs = words(file).flat().filter((w) => w.text === "שאלה" || w.text === "הלאש").map((w) => w.h).sort((a, b) => a - b);
      return hs[Math.floor(hs.length / 2)];
    };
    const [pn, pl] = [pagesText(normal).length, pagesText(large).length];
    assert.ok(pl > pn, `large print ${pl} pages, ordinary ${pn}`);
    assert.ok(size(large) / size(normal) > 1.25, `type ${size(large)} against ${size(normal)} mm`);
    assert.ok(pagesText(normal).every((p) => !p.includes("גרסה ב׳")), "version A alone");
    // The dialog keeps the choice for the next job.
    await page.click("#prBtn");
    assert.equal(await page.isChecked("#prL"), true);
    await page.keyboard.press("Escape");
  });

  await t.test("Word: four files, sections as headings, the passage", async () => {
    await page.click("#wordBtn");
    await page.waitForSelector("#wdDlg:not([hidden])");
    await page.click("#wdGo");
    const docs = await L.until(() => {
      const f = fs.readdirSync(h.docs).filter((x) => x.endsWith(".docx"));
      return f.length === 4 ? f.sort() : undefined;
    }, 30000, "four Word files");
    assert.deepEqual(docs, ["א", "ב", "ג", "ד"].map((l) => e.title + " גרסה " + l + ".docx").sort());
    const READ = "import sys, json, docx\nd = docx.Document(sys.argv[1])\n" +
      "print(json.dumps([[p.style.name, p.text] for p in d.paragraphs]))";
    for (let v = 0; v < 4; v++) {
      const paras = JSON.parse(execFileSync("/usr/bin/python3", ["-c", READ, path.join(h.docs, e.title + " גרסה " + Core.HEBL[v] + ".docx")], { encoding: "utf8" }));
      const heads = paras.filter((p) => p[0] === "Heading 2").map((p) => p[1].replace(/\s+\(.*$/, ""));
      assert.deepEqual(heads, ["פרק א׳: הבנת הנקרא", "פרק ב׳: שאלות סגורות"], "version " + v);
      assert.ok(paras.some((p) => p[1].includes("זהו קטע הקריאה")), "the passage");
      assert.ok(paras.some((p) => p[1] === "ענו על 3 מתוך 4 השאלות"), "the pick");
      assert.ok(paras[0][1].endsWith("\u00a0·\u00a0גרסה\u00a0" + Core.vname(v)), paras[0][1]);
    }
  });
  assert.deepEqual(page.errors, []);
});

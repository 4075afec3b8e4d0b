# Writes the Word exams that the import tests read: python-docx makes real packages, so the
# tests meet Word's own numbering, run marks, tables and pictures. Run: python3 bank-fixtures.py DIR
import base64, os, sys
import docx
from docx.enum.text import WD_COLOR_INDEX
from docx.oxml.ns import qn
from docx.oxml import OxmlElement

out = sys.argv[1]
# A one-pixel PNG, enough for Word to hold a picture.
PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==")
png = os.path.join(out, "dot.png")
with open(png, "wb") as f:
    f.write(PNG)


def para(d, text, style=None, mark=None, lead=""):
    p = d.add_paragraph(style=style)
    if lead:
        p.add_run(lead)
    r = p.add_run(text)
    if mark == "b":
        r.bold = True
    elif mark == "u":
        r.underline = True
    elif mark == "h":
        r.font.highlight_color = WD_COLOR_INDEX.YELLOW
    return p


def numbering(d):
    # A list of two levels as Word writes one: decimal questions, Hebrew-lettered options.
    part = d.part.numbering_part.element
    ab = OxmlElement("w:abstractNum")
    ab.set(qn("w:abstractNumId"), "90")
    for i, (fmt, text) in enumerate([("decimal", "%1."), ("hebrew1", "%2.")]):
        lvl = OxmlElement("w:lvl")
        lvl.set(qn("w:ilvl"), str(i))
        for tag, val in (("w:start", "1"), ("w:numFmt", fmt), ("w:lvlText", text)):
            e = OxmlElement(tag)
            e.set(qn("w:val"), val)
            lvl.append(e)
        ab.append(lvl)
    part.insert(0, ab)
    num = OxmlElement("w:num")
    num.set(qn("w:numId"), "90")
    ref = OxmlElement("w:abstractNumId")
    ref.set(qn("w:val"), "90")
    num.append(ref)
    part.append(num)


def level(p, ilvl):
    pPr = p._p.get_or_add_pPr()
    num = OxmlElement("w:numPr")
    lv = OxmlElement("w:ilvl")
    lv.set(qn("w:val"), str(ilvl))
    nid = OxmlElement("w:numId")
    nid.set(qn("w:val"), "90")
    num.append(lv)
    num.append(nid)
    pPr.append(num)


# Typed numbers and letters, marks of every kind, a matching table, a picture and a key.
d = docx.Document()
d.add_heading("מבחן בהיסטוריה", 1)
para(d, "שם: __________ כיתה: ______")
para(d, "קראו היטב כל שאלה.")
para(d, "1. מי היה ראש הממשלה הראשון? (10 נק׳)")
para(d, "גולדה מאיר", lead="א. ")
para(d, "דוד בן גוריון", lead="ב. ", mark="b")
para(d, "משה שרת", lead="ג. ")
para(d, "לוי אשכול", lead="ד. ")
para(d, "2. ירושלים היא בירת ישראל. נכון / לא נכון (5 נקודות)")
para(d, "3. מלחמת ששת הימים פרצה בשנת _______.")
para(d, "4. התאימו כל אירוע לשנה שלו:")
t = d.add_table(rows=4, cols=2)
for i, (a, b) in enumerate([("טור א", "טור ב"), ("קום המדינה", "1948"), ("מלחמת יום כיפור", "1973"), ("הסכם השלום עם מצרים", "1979")]):
    t.cell(i, 0).text = a
    t.cell(i, 1).text = b
para(d, "5. הסבירו במילים שלכם מהי דמוקרטיה. (20 נק׳)")
d.add_picture(png)
para(d, "")
para(d, "")
para(d, "")
para(d, "6. איזו עיר שוכנת על חוף הים התיכון?")
para(d, "ירושלים", lead="א) ")
para(d, "חיפה", lead="ב) ", mark="u")
para(d, "באר שבע", lead="ג) ")
para(d, "7. מה בירת צרפת?")
para(d, "לונדון", lead="(א) ")
para(d, "פריז", lead="(ב) ", mark="h")
para(d, "8. כמה רגליים יש לעכביש?")
para(d, "6", lead="א. ")
para(d, "8 *", lead="ב. ")
para(d, "9. מה צבע השמיים?")
para(d, "כחול", lead="א. ")
para(d, "ירוק", lead="ב. ")
para(d, "מפתח תשובות")
para(d, "2. נכון")
para(d, "3. 1967")
para(d, "9. א")
d.save(os.path.join(out, "typed.docx"))

# Word's automatic numbering: questions on the first level, options on the second.
d = docx.Document()
numbering(d)
para(d, "בוחן בטבע")
level(para(d, "איזה בעל חיים הוא יונק?"), 0)
for i, o in enumerate(["כריש", "לווייתן", "תמנון"]):
    level(para(d, o, mark="b" if i == 1 else None), 1)
level(para(d, "לצמחים יש שורשים. (נכון / לא נכון)"), 0)
level(para(d, "תארו את מחזור המים."), 0)
para(d, "")
para(d, "")
d.save(os.path.join(out, "auto.docx"))

# A letter, not an exam.
d = docx.Document()
para(d, "הורים יקרים,")
para(d, "ביום שלישי נצא לטיול שנתי.")
para(d, "נא להביא כובע ומים.")
d.save(os.path.join(out, "letter.docx"))


def picture(name, rgb):
    # A one-pixel PNG of one colour, written with its checksums so any reader takes it.
    import struct, zlib
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"\0" + bytes(rgb)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    f = os.path.join(out, name + ".png")
    with open(f, "wb") as fh:
        fh.write(data)
    return f


red, blue = picture("red", (255, 0, 0)), picture("blue", (0, 0, 255))


def rtl_run(p, text, bcs=False, b=False, color=None):
    # A Hebrew run as Word and LibreOffice write one: right to left, its bold for complex script.
    r = p.add_run(text)
    rpr = r._r.get_or_add_rPr()
    if b:
        rpr.append(OxmlElement("w:b"))
    if bcs:
        rpr.append(OxmlElement("w:bCs"))
    if color:
        c = OxmlElement("w:color")
        c.set(qn("w:val"), color)
        rpr.append(c)
    rpr.append(OxmlElement("w:rtl"))
    return r


def shade(cell, fill):
    tcPr = cell._tc.get_or_add_tcPr()
    s = OxmlElement("w:shd")
    s.set(qn("w:val"), "clear")
    s.set(qn("w:fill"), fill)
    tcPr.append(s)


# As teachers write: complex-script bold, colour, pictures, direction marks, a header row and a
# key of lines and a table at the end.
d = docx.Document()
para(d, "בוחן במתמטיקה")
para(d, "1. כמה זה 3 פחות 5?")
for o, bold in (("\u200e-2\u200e", True), ("\u200e2\u200e", False), ("8", False)):
    p = d.add_paragraph()
    rtl_run(p, "א. " if o.startswith("\u200e-") else "ב. " if o == "\u200e2\u200e" else "ג. ")
    rtl_run(p, o, bcs=bold)
para(d, "2. איזו צורה אדומה?")
d.add_picture(red)
p = d.add_paragraph("א. ")
p.add_run().add_picture(blue)
p = d.add_paragraph("ב. ")
p.add_run().add_picture(red)
para(d, "3. נכון או לא נכון: 0 הוא מספר זוגי.")
para(d, "4. מה גדול יותר?")
p = d.add_paragraph("א. ")
rtl_run(p, "\u202b\u200f1/2\u202c", color="FF0000")
para(d, "1/3", lead="ב. ")
para(d, "5. כמה זה 4 ועוד 5? _______")
para(d, "6. מה בירת איטליה?")
p = d.add_paragraph("א. ")
rtl_run(p, "רומא", b=True, bcs=True)
para(d, "מילאנו", lead="ב. ")
para(d, "7. כמה צלעות למשולש?")
para(d, "4", lead="א. ")
para(d, "3", lead="ב. ")
para(d, "8. התאימו כל מושג להגדרה שלו:")
t = d.add_table(rows=3, cols=2)
for i, (a, b) in enumerate([("מושג", "הגדרה"), ("ישר", "קו שאין לו סוף"), ("קטע", "חלק של ישר")]):
    t.cell(i, 0).text = a
    t.cell(i, 1).text = b
para(d, "9. התאימו:")
t = d.add_table(rows=3, cols=2)
for i, (a, b) in enumerate([("צורה", "פינות"), ("משולש", "3"), ("ריבוע", "4")]):
    t.cell(i, 0).text = a
    t.cell(i, 1).text = b
    if i == 0:
        for c in (t.cell(i, 0), t.cell(i, 1)):
            shade(c, "D9D9D9")
para(d, "10. מה בירת יפן?")
para(d, "טוקיו", lead="א. ")
para(d, "בייג'ינג", lead="ב. ")
para(d, "תשובות")
para(d, "3) נכון")
para(d, "5 – 9")
t = d.add_table(rows=2, cols=2)
for i, (a, b) in enumerate([("6", "ב"), ("7", "ב")]):
    t.cell(i, 0).text = a
    t.cell(i, 1).text = b
d.save(os.path.join(out, "teacher.docx"))

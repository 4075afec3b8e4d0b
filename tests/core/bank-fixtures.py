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

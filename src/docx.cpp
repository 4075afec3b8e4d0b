// The Word document writer: decoding of the Doc request, the WordprocessingML fragments of
// paragraphs, runs, pictures and tables, and the package, zipped in memory on zlib's Deflate.
#include "docx.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>

#include <zlib.h>

#include "messages.h"
#include "utf8.h"

std::mutex docxLock;
std::vector<docPic> docPics;
const std::vector<std::string>* docTable = nullptr;
std::vector<std::int64_t> docTableNumbers;
docLook docLooks;

docLook lookOf(const Doc& doc) {
    docLook l;
    l.rtl = doc.dir != "ltr";
    if (doc.lang == "en-US" || doc.lang == "ar-SA") l.lang = doc.lang;
    return l;
}

namespace {

using json = nlohmann::json;
using namespace std::string_view_literals;

const char makerName[] = "Arvendel";

// The largest XML part the writer builds. A small request can ask for a huge document (a table
// with one wide row and many empty rows grows with their product), so the build stops here rather
// than exhaust memory. 40 MiB of text escaped at its most verbose stays well below it.
constexpr std::size_t maxPartBytes = std::size_t(256) << 20;

// Word accepts no spacing, row height or column width beyond 22 inches (31680 twips); larger or
// negative values make the file invalid, and unbounded products of request integers overflow.
constexpr std::int64_t maxTwips = 31680;

constexpr std::int64_t tableWidth = 10200;

// ---- decoding ----

bool getText(const json& o, const char* key, std::string& out) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get_ref<const std::string&>();
    return true;
}

bool getBool(const json& o, const char* key, bool& out) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return true;
    if (!it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
}

// A JSON number with a fraction or an exponent is parsed as a float and never counts as an
// integer, even when its value is whole; integers must also fit in 64 signed bits.
bool intValue(const json& v, std::int64_t& out) {
    if (v.is_null()) {
        out = 0;
        return true;
    }
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(INT64_MAX)) return false;
        out = std::int64_t(u);
        return true;
    }
    if (!v.is_number_integer()) return false;
    out = v.get<std::int64_t>();
    return true;
}

bool getInt(const json& o, const char* key, std::int64_t& out) {
    auto it = o.find(key);
    if (it == o.end()) return true;
    return intValue(*it, out);
}

template <class T, class F>
bool listValue(const json& v, std::vector<T>& out, F each) {
    out.clear();
    if (v.is_null()) return true;
    if (!v.is_array()) return false;
    out.resize(v.size());
    for (std::size_t i = 0; i < v.size(); i++)
        if (!each(v[i], out[i])) return false;
    return true;
}

template <class T, class F>
bool getList(const json& o, const char* key, std::vector<T>& out, F each) {
    auto it = o.find(key);
    if (it == o.end()) return true;
    return listValue(*it, out, each);
}

// An index: missing or null is none (-1), as is a negative one.
bool getIndex(const json& o, const char* key, std::int64_t& out) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return true;
    if (!intValue(*it, out)) return false;
    if (out < 0) out = -1;
    return true;
}

bool runValue(const json& v, DocRun& r) {
    r = DocRun{};
    if (v.is_null()) return true;
    if (!v.is_object()) return false;
    return getText(v, "text", r.text) && getText(v, "img", r.img) && getIndex(v, "pic", r.pic) && getInt(v, "w", r.w) &&
           getInt(v, "h", r.h) && getBool(v, "b", r.b) && getBool(v, "u", r.u) && getText(v, "alt", r.alt) &&
           getText(v, "color", r.color) &&
           getInt(v, "size", r.size);
}

bool runsValue(const json& v, std::vector<DocRun>& runs) { return listValue(v, runs, runValue); }

bool cellValue(const json& v, DocCell& c) {
    c = DocCell{};
    if (v.is_null()) return true;
    if (!v.is_object()) return false;
    return getList(v, "paras", c.paras, runsValue) && getText(v, "shade", c.shade);
}

bool rowValue(const json& v, std::vector<DocCell>& row) { return listValue(v, row, cellValue); }

bool blockValue(const json& v, DocBlock& b) {
    b = DocBlock{};
    if (v.is_null()) return true;
    if (!v.is_object()) return false;
    return getText(v, "t", b.t) && getList(v, "runs", b.runs, runValue) &&
           getText(v, "align", b.align) && getList(v, "rows", b.rows, rowValue) &&
           getBool(v, "head", b.head) && getList(v, "widths", b.widths, intValue) &&
           getInt(v, "height", b.height) && getText(v, "border", b.border) &&
           getInt(v, "space", b.space) && getBool(v, "keep", b.keep) &&
           getBool(v, "center", b.center);
}

// ---- XML fragments ----

void put(std::string& out, std::int64_t n) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, res.ptr);
}

std::int64_t twips(std::int64_t points) { return std::clamp<std::int64_t>(points, 0, maxTwips / 20) * 20; }

// Gives the length of the valid UTF-8 sequence at p, or 0 when p[0] does not begin a whole one.
std::size_t utf8Len(const unsigned char* p, std::size_t n) {
    int len = utf8Sequence(p, n);
    return len > 0 ? static_cast<std::size_t>(len) : 0;
}

const char replacement[] = "\xEF\xBF\xBD";

void putText(std::string& out, std::string_view s) {
    auto p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size(), i = 0, clean = 0;
    auto swap = [&](const char* with, std::size_t skip) {
        out.append(s.data() + clean, i - clean);
        out += with;
        i += skip;
        clean = i;
    };
    while (i < n) {
        unsigned char c = p[i];
        // Two-byte sequences (all of Hebrew) are passed over without the general check.
        if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            i += 2;
            continue;
        }
        if (c >= 0x80) {
            std::size_t len = utf8Len(p + i, n - i);
            if (len == 0)
                swap(replacement, 1);
            else if (len == 3 && c == 0xEF && p[i + 1] == 0xBF && p[i + 2] >= 0xBE)
                swap(replacement, 3);  // U+FFFE and U+FFFF are not XML characters
            else
                i += len;
            continue;
        }
        switch (c) {
        case '&': swap("&amp;", 1); break;
        case '<': swap("&lt;", 1); break;
        case '>': swap("&gt;", 1); break;
        case '"': swap("&#34;", 1); break;
        case '\'': swap("&#39;", 1); break;
        case '\t': swap("&#x9;", 1); break;
        case '\n': swap("&#xA;", 1); break;
        case '\r': swap("&#xD;", 1); break;
        default:
            if (c < 0x20)
                swap(replacement, 1);
            else
                i++;
        }
    }
    out.append(s.data() + clean, n - clean);
}

bool isColour(std::string_view s) {
    return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

const char drawingNS[] = "http://schemas.openxmlformats.org/drawingml/2006/main";
const char pictureNS[] = "http://schemas.openxmlformats.org/drawingml/2006/picture";

// Decodes a picture's data URI into docPics; gives its number there, or 0 when it is none.
std::int64_t addPic(std::string_view img) {
    static constexpr std::string_view png = "data:image/png;base64,", jpeg = "data:image/jpeg;base64,";
    std::string_view data;
    std::string ext;
    if (img.starts_with(png)) {
        data = img.substr(png.size());
        ext = "png";
    } else if (img.starts_with(jpeg)) {
        data = img.substr(jpeg.size());
        ext = "jpg";
    } else {
        return 0;
    }
    if (data.empty() || data.find('\n') != std::string_view::npos) return 0;
    docPic pic{ext, {}};
    if (!base64Decode(data, pic.data) || pic.data.empty()) return 0;
    docPics.push_back(std::move(pic));
    return std::int64_t(docPics.size());
}

// Drawings of table pictures are numbered apart from the pictures themselves, which they share.
std::int64_t tableDrawings = 0;
constexpr std::int64_t tableDrawingIds = std::int64_t(1) << 30;

void putPic(std::string& out, const DocRun& r) {
    // n: the picture's number (its relationship and media part); id: the drawing's own number.
    std::int64_t n = 0, id = 0;
    if (r.img.empty() && r.pic >= 0) {
        if (!docTable || std::size_t(r.pic) >= docTable->size()) return;
        std::int64_t& made = docTableNumbers[std::size_t(r.pic)];
        if (made == 0) made = addPic((*docTable)[std::size_t(r.pic)]) > 0 ? std::int64_t(docPics.size()) : -1;
        if (made < 0) return;
        n = made;
        id = tableDrawingIds + ++tableDrawings;
    } else {
        n = id = addPic(r.img);
        if (n == 0) return;
    }
    const std::string& ext = docPics[std::size_t(n - 1)].ext;
    std::int64_t w = r.w >= 1 && r.w <= 500 ? r.w : 80;
    std::int64_t h = r.h >= 1 && r.h <= 700 ? r.h : w;
    std::int64_t cx = w * 12700, cy = h * 12700;
    out += "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\""sv;
    put(out, cx);
    out += "\" cy=\""sv;
    put(out, cy);
    out += "\"/><wp:docPr id=\""sv;
    put(out, id);
    out += "\" name=\"Picture "sv;
    put(out, id);
    // Word reads the description as the picture's alternative text (a formula's source).
    if (!r.alt.empty()) {
        out += "\" descr=\""sv;
        putText(out, r.alt);
    }
    out += "\"/><a:graphic xmlns:a=\""sv;
    out += drawingNS;
    out += "\"><a:graphicData uri=\""sv;
    out += pictureNS;
    out += "\"><pic:pic xmlns:pic=\""sv;
    out += pictureNS;
    out += "\"><pic:nvPicPr><pic:cNvPr id=\""sv;
    put(out, id);
    out += "\" name=\"pic"sv;
    put(out, n);
    out += '.';
    out += ext;
    out += "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"img"sv;
    put(out, n);
    out += "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" "
           "y=\"0\"/><a:ext cx=\""sv;
    put(out, cx);
    out += "\" cy=\""sv;
    put(out, cy);
    out += "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
           "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>"sv;
}

void putRun(std::string& out, std::int64_t size, const DocRun& r) {
    if (!r.img.empty() || r.pic >= 0) {
        putPic(out, r);
        return;
    }
    out += "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"sv;
    if (r.b) out += "<w:b/><w:bCs/>"sv;
    if (r.u) out += "<w:u w:val=\"single\"/>"sv;
    if (isColour(r.color)) {
        out += "<w:color w:val=\""sv;
        out += r.color;
        out += "\"/>"sv;
    }
    std::int64_t half = (r.size >= 1 && r.size <= 96 ? r.size : size) * 2;
    out += "<w:sz w:val=\""sv;
    put(out, half);
    out += "\"/><w:szCs w:val=\""sv;
    put(out, half);
    out += "\"/>"sv;
    if (docLooks.rtl) out += "<w:rtl/>"sv;
    // Hebrew files carry their language in the styles alone; another language tags each run too,
    // its complex-script half Arabic in an Arabic file and Hebrew beside English.
    if (!docLooks.lang.empty()) {
        out += "<w:lang w:val=\""sv;
        out += docLooks.lang;
        out += docLooks.lang == "ar-SA" ? "\" w:bidi=\"ar-SA\"/>"sv : "\" w:bidi=\"he-IL\"/>"sv;
    }
    out += "</w:rPr>"sv;
    std::string_view text = r.text;
    for (bool first = true;; first = false) {
        std::size_t lf = text.find('\n');
        if (!first) out += "<w:br/>"sv;
        out += "<w:t xml:space=\"preserve\">"sv;
        putText(out, text.substr(0, lf));
        out += "</w:t>"sv;
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    out += "</w:r>"sv;
}

// Writes a field that Word fills in (PAGE, NUMPAGES), in the look of run r, showing 1 until then.
// Every run of the field has the look of r: Word sets the number it fills in at the size of the
// field's first run, and a run without one is the body's 12 points.
void putField(std::string& out, std::string_view code, const DocRun& r) {
    DocRun shown = r;
    shown.text = "1";
    std::string look;
    putRun(look, 9, shown);
    look = look.substr(0, look.find("</w:rPr>") + 8);  // "<w:r>" and the run's properties
    out += look;
    out += "<w:fldChar w:fldCharType=\"begin\"/></w:r>"sv;
    out += look;
    out += "<w:instrText xml:space=\"preserve\"> "sv;
    out += code;
    out += " </w:instrText></w:r>"sv;
    out += look;
    out += "<w:fldChar w:fldCharType=\"separate\"/></w:r>"sv;
    putRun(out, 9, shown);
    out += look;
    out += "<w:fldChar w:fldCharType=\"end\"/></w:r>"sv;
}

// Gives false once out has outgrown maxPartBytes, so that callers stop building.
bool putPara(std::string& out, const std::vector<DocRun>& runs, std::string_view style,
             std::string_view align, std::int64_t size, std::int64_t spaceAfter, bool keep) {
    out += "<w:p><w:pPr>"sv;
    if (!style.empty()) {
        out += "<w:pStyle w:val=\""sv;
        out += style;
        out += "\"/>"sv;
    }
    if (keep) out += "<w:keepNext/>"sv;
    if (docLooks.rtl) out += "<w:bidi/>"sv;
    out += "<w:spacing w:before=\"0\" w:after=\""sv;
    put(out, twips(spaceAfter));
    out += "\"/>"sv;
    if (align == "center") out += "<w:jc w:val=\"center\"/>"sv;
    out += "</w:pPr>"sv;
    for (const DocRun& r : runs) {
        putRun(out, size, r);
        if (out.size() > maxPartBytes) return false;
    }
    out += "</w:p>"sv;
    return true;
}

bool putTable(std::string& out, const DocBlock& b) {
    std::size_t cols = 0;
    for (const auto& row : b.rows) cols = std::max(cols, row.size());
    if (cols == 0) return true;
    std::vector<std::int64_t> widths(cols);
    for (std::size_t k = 0; k < cols; k++) {
        std::int64_t pc = k < b.widths.size() ? b.widths[k] : 0;
        widths[k] = pc > 0 ? std::min(pc, maxTwips) * tableWidth / 100 : tableWidth / std::int64_t(cols);
        widths[k] = std::min(widths[k], maxTwips);
    }
    std::string_view style = b.border == "dashed" ? "dashed" : "single";
    out += "<w:tbl><w:tblPr>"sv;
    if (docLooks.rtl) out += "<w:bidiVisual/>"sv;
    out += "<w:tblW w:w=\"10200\" w:type=\"dxa\"/><w:tblBorders>"sv;
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
        out += "<w:"sv;
        out += side;
        out += " w:val=\""sv;
        out += style;
        out += "\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>"sv;
    }
    out += "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:top w:w=\"60\" "
           "w:type=\"dxa\"/><w:left w:w=\"100\" w:type=\"dxa\"/><w:bottom w:w=\"60\" "
           "w:type=\"dxa\"/><w:right w:w=\"100\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr><w:tblGrid>"sv;
    for (std::int64_t w : widths) {
        out += "<w:gridCol w:w=\""sv;
        put(out, w);
        out += "\"/>"sv;
    }
    out += "</w:tblGrid>"sv;
    std::string_view align = b.center ? "center" : "";
    static const std::vector<DocRun> noRuns;
    static const DocCell emptyCell;
    for (std::size_t i = 0; i < b.rows.size(); i++) {
        const auto& row = b.rows[i];
        bool keep = b.keep && i + 1 < b.rows.size();
        out += "<w:tr><w:trPr><w:cantSplit/>"sv;
        if (i == 0 && b.head) out += "<w:tblHeader/>"sv;
        if (b.height > 0) {
            out += "<w:trHeight w:val=\""sv;
            put(out, twips(b.height));
            out += "\" w:hRule=\"atLeast\"/>"sv;
        }
        out += "</w:trPr>"sv;
        for (std::size_t k = 0; k < cols; k++) {
            const DocCell& cell = k < row.size() ? row[k] : emptyCell;
            out += "<w:tc><w:tcPr><w:tcW w:w=\""sv;
            put(out, widths[k]);
            out += "\" w:type=\"dxa\"/>"sv;
            if (isColour(cell.shade)) {
                out += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\""sv;
                out += cell.shade;
                out += "\"/>"sv;
            }
            if (b.center) out += "<w:vAlign w:val=\"center\"/>"sv;
            out += "</w:tcPr>"sv;
            if (cell.paras.empty()) {
                if (!putPara(out, noRuns, "", align, 11, 2, keep)) return false;
            }
            for (const auto& para : cell.paras)
                if (!putPara(out, para, "", align, 11, 2, keep)) return false;
            out += "</w:tc>"sv;
            if (out.size() > maxPartBytes) return false;
        }
        out += "</w:tr>"sv;
    }
    out += "</w:tbl>"sv;
    return putPara(out, noRuns, "", "", 6, 4, false);
}

bool putBlock(std::string& out, const DocBlock& b) {
    if (b.t == "p") return putPara(out, b.runs, "", b.align, 12, b.space == 0 ? 6 : b.space, b.keep);
    if (b.t == "h1") return putPara(out, b.runs, "Heading1", b.align, 22, 8, false);
    if (b.t == "h2") return putPara(out, b.runs, "Heading2", b.align, 15, 6, false);
    if (b.t == "break") {
        out += docLooks.rtl ? "<w:p><w:pPr><w:bidi/></w:pPr><w:r><w:br w:type=\"page\"/></w:r></w:p>"sv
                            : "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"sv;
        return true;
    }
    if (b.t == "table") return putTable(out, b);
    return true;
}

void putPicRels(std::string& out) {
    for (std::size_t n = 1; n <= docPics.size(); n++) {
        out += "<Relationship Id=\"img"sv;
        put(out, std::int64_t(n));
        out += "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
               "Target=\"media/pic"sv;
        put(out, std::int64_t(n));
        out += '.';
        out += docPics[n - 1].ext;
        out += "\"/>\n"sv;
    }
}

// ---- the ZIP container ----

struct zipEntry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t packed = 0, size = 0, offset = 0;
    std::uint16_t method = 8;  // 8: Deflate; 0: stored as it is
};

// One Deflate stream for every package, made on the first and reset for each entry: making one
// per package (a quarter of a megabyte of tables, allocated and cleared) cost a small exam more
// than its compression. Used under docxLock.
struct deflater {
    z_stream zs{};
    bool ready = false;
};
deflater shared;

struct zipWriter {
    std::string buf;
    std::vector<zipEntry> entries;
    z_stream& zs = shared.zs;
    bool open = false;
};

void put16(std::string& out, std::uint32_t v) {
    char b[2] = {char(v), char(v >> 8)};
    out.append(b, 2);
}

void put32(std::string& out, std::uint32_t v) {
    char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.append(b, 4);
}

void put64(std::string& out, std::uint64_t v) {
    put32(out, std::uint32_t(v));
    put32(out, std::uint32_t(v >> 32));
}

void patch32(std::string& out, std::size_t at, std::uint32_t v) {
    char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    std::memcpy(out.data() + at, b, 4);
}

// Entries carry no time: date and time fields are zero, so equal documents give equal bytes.
void putEntryHead(std::string& out, const zipEntry& e, bool central) {
    put32(out, central ? 0x02014b50 : 0x04034b50);
    if (central) put16(out, 20);  // made by: MS-DOS attributes, format 2.0
    put16(out, 20);               // needed: Deflate
    put16(out, 0);                // flags
    put16(out, e.method);
    put16(out, 0);                // time
    put16(out, 0);                // date
    put32(out, e.crc);
    put32(out, std::uint32_t(e.packed));
    put32(out, std::uint32_t(e.size));
    put16(out, std::uint32_t(e.name.size()));
    put16(out, 0);  // extra field
    if (central) {
        put16(out, 0);  // comment
        put16(out, 0);  // disk
        put16(out, 0);  // internal attributes
        put32(out, 0);  // external attributes
        put32(out, std::uint32_t(e.offset));
    }
    out += e.name;
}

bool zipOpen(zipWriter& z) {
    if (!shared.ready)
        shared.ready = deflateInit2(&shared.zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                                    Z_DEFAULT_STRATEGY) == Z_OK;
    z.open = shared.ready;
    return z.open;
}

void zipEnd(zipWriter& z) { z.open = false; }

// Appends one entry whose content is the pieces joined, deflated straight into the archive.
bool zipAdd(zipWriter& z, std::string_view name, std::initializer_list<std::string_view> pieces) {
    if (!z.open || deflateReset(&z.zs) != Z_OK) return false;
    zipEntry e;
    e.name = name;
    e.offset = z.buf.size();
    uLong crc = crc32(0, nullptr, 0);
    for (std::string_view p : pieces) {
        e.size += p.size();
        for (std::size_t at = 0; at < p.size();) {
            std::size_t n = std::min<std::size_t>(p.size() - at, 1u << 30);
            crc = crc32(crc, reinterpret_cast<const Bytef*>(p.data() + at), uInt(n));
            at += n;
        }
    }
    // Parts are bounded by maxPartBytes and pictures by the request body's 40 MiB, so every size
    // and offset fits the 32-bit fields and entries need no ZIP64 extra field.
    if (e.size > 0xFFFFFFFFu || e.offset > 0xFFFFFFFFu) return false;
    e.crc = std::uint32_t(crc);
    putEntryHead(z.buf, e, false);
    std::size_t start = z.buf.size(), pos = start;
    // XML shrinks to a small part of itself; room for the whole bound would be cleared for nothing.
    z.buf.resize(start + std::min<std::size_t>(deflateBound(&z.zs, uLong(e.size)) + 64, e.size / 4 + 4096));
    auto room = [&] {
        if (z.buf.size() - pos < 4096) z.buf.resize(pos + (pos - start) / 2 + 65536);
        z.zs.next_out = reinterpret_cast<Bytef*>(z.buf.data() + pos);
        z.zs.avail_out = uInt(std::min<std::size_t>(z.buf.size() - pos, 1u << 30));
    };
    auto step = [&](int flush) {
        room();
        int rc = deflate(&z.zs, flush);
        pos = reinterpret_cast<char*>(z.zs.next_out) - z.buf.data();
        return rc;
    };
    for (std::string_view p : pieces) {
        for (std::size_t at = 0; at < p.size();) {
            std::size_t n = std::min<std::size_t>(p.size() - at, 1u << 30);
            z.zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p.data() + at));
            z.zs.avail_in = uInt(n);
            while (z.zs.avail_in > 0)
                if (step(Z_NO_FLUSH) != Z_OK) return false;
            at += n;
        }
    }
    for (;;) {
        int rc = step(Z_FINISH);
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
    }
    z.buf.resize(pos);
    e.packed = pos - start;
    if (e.packed > 0xFFFFFFFFu) return false;
    patch32(z.buf, e.offset + 18, std::uint32_t(e.packed));
    z.entries.push_back(std::move(e));
    return true;
}

// Appends one entry stored as it is: pictures are compressed already, and Deflate would spend
// more time on one photograph than on the whole document's text, to save nothing.
bool zipStore(zipWriter& z, std::string_view name, std::string_view data) {
    zipEntry e;
    e.name = name;
    e.method = 0;
    e.offset = z.buf.size();
    e.size = e.packed = data.size();
    if (e.size > 0xFFFFFFFFu || e.offset > 0xFFFFFFFFu) return false;
    uLong crc = crc32(0, nullptr, 0);
    for (std::size_t at = 0; at < data.size();) {
        std::size_t n = std::min<std::size_t>(data.size() - at, 1u << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data() + at), uInt(n));
        at += n;
    }
    e.crc = std::uint32_t(crc);
    putEntryHead(z.buf, e, false);
    z.buf += data;
    z.entries.push_back(std::move(e));
    return true;
}

// An entry deflated once and kept: the parts that are the same in every package.
struct packedEntry {
    zipEntry e;
    std::string data;
};

// Gives the entry for a fixed part, deflating it on the first call for that part. Under docxLock.
const packedEntry* fixedEntry(std::string_view name, std::string_view text) {
    static std::vector<packedEntry> made;
    for (const packedEntry& p : made)
        if (p.e.name == name) return &p;
    zipWriter z;
    if (!zipOpen(z) || !zipAdd(z, name, {text})) return nullptr;
    packedEntry p{z.entries.front(), z.buf.substr(30 + name.size())};
    made.push_back(std::move(p));
    return &made.back();
}

// Appends a fixed part as deflated once, which gives the same bytes as deflating it again.
bool zipAddFixed(zipWriter& z, std::string_view name, std::string_view text) {
    const packedEntry* p = fixedEntry(name, text);
    if (!p) return false;
    zipEntry e = p->e;
    e.offset = z.buf.size();
    if (e.offset > 0xFFFFFFFFu) return false;
    putEntryHead(z.buf, e, false);
    z.buf += p->data;
    z.entries.push_back(std::move(e));
    return true;
}

// Writes the central directory and its end record. Only the entry count can outgrow its 16-bit
// field (a document of tens of thousands of tiny pictures), and then the ZIP64 end records carry it.
bool zipClose(zipWriter& z) {
    std::uint64_t dirAt = z.buf.size();
    for (const zipEntry& e : z.entries) putEntryHead(z.buf, e, true);
    std::uint64_t dirSize = z.buf.size() - dirAt, count = z.entries.size();
    if (z.buf.size() > 0xFFFFFFFFu) return false;
    if (count > 0xFFFF) {
        std::uint64_t at = z.buf.size();
        put32(z.buf, 0x06064b50);
        put64(z.buf, 44);
        put16(z.buf, 45);
        put16(z.buf, 45);
        put32(z.buf, 0);
        put32(z.buf, 0);
        put64(z.buf, count);
        put64(z.buf, count);
        put64(z.buf, dirSize);
        put64(z.buf, dirAt);
        put32(z.buf, 0x07064b50);
        put32(z.buf, 0);
        put64(z.buf, at);
        put32(z.buf, 1);
    }
    std::uint32_t shortCount = std::uint32_t(std::min<std::uint64_t>(count, 0xFFFF));
    put32(z.buf, 0x06054b50);
    put16(z.buf, 0);
    put16(z.buf, 0);
    put16(z.buf, shortCount);
    put16(z.buf, shortCount);
    put32(z.buf, std::uint32_t(dirSize));
    put32(z.buf, std::uint32_t(dirAt));
    put16(z.buf, 0);  // comment
    return true;
}

// ---- the fixed parts ----

const char xmlDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

const char contentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>\n"
    "<Default Extension=\"png\" ContentType=\"image/png\"/>\n"
    "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>\n"
    "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>\n"
    "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>\n"
    "<Override PartName=\"/word/footer1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>\n"
    "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>\n"
    "</Types>";

const char packageRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>\n"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>\n"
    "</Relationships>";

const char documentRelsHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
    "<Relationship Id=\"rStyles\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>\n"
    "<Relationship Id=\"rFoot\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" Target=\"footer1.xml\"/>\n";

const char documentHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"><w:body>";

const char documentTail[] =
    "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rFoot\"/><w:pgSz w:w=\"11906\" "
    "w:h=\"16838\"/><w:pgMar w:top=\"850\" w:right=\"850\" w:bottom=\"850\" w:left=\"850\" "
    "w:header=\"400\" w:footer=\"400\" w:gutter=\"0\"/><w:bidi/></w:sectPr></w:body></w:document>";

const char styles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n"
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"
    "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:lang w:val=\"he-IL\" w:bidi=\"he-IL\"/></w:rPr>"
    "</w:rPrDefault><w:pPrDefault><w:pPr><w:bidi/><w:spacing w:after=\"120\" w:line=\"276\" "
    "w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>\n"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
    "<w:pPr><w:bidi/></w:pPr></w:style>\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/>"
    "<w:bidi/><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/><w:bCs/><w:sz w:val=\"44\"/>"
    "<w:szCs w:val=\"44\"/></w:rPr></w:style>\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/>"
    "<w:bidi/><w:spacing w:before=\"200\"/><w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:b/><w:bCs/>"
    "<w:sz w:val=\"30\"/><w:szCs w:val=\"30\"/></w:rPr></w:style>\n"
    "</w:styles>";

const char footerHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:ftr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";

const char coreHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<cp:coreProperties "
    "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n<dc:title>";

std::string utcText(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    auto day = floor<days>(now);
    year_month_day ymd{day};
    hh_mm_ss<seconds> hms{floor<seconds>(now - day)};
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                  int(hms.minutes().count()), int(hms.seconds().count()));
    return buf;
}

// Gives a fixed part as a file of another direction or language has it: without the
// right-to-left marks in a left-to-right one, and with the document's language in its styles.
std::string inLook(std::string_view fixed) {
    std::string t(fixed);
    if (!docLooks.rtl) {
        for (std::size_t at; (at = t.find("<w:bidi/>")) != std::string::npos;) t.erase(at, 9);
        for (std::size_t at; (at = t.find("<w:pPr></w:pPr>")) != std::string::npos;) t.erase(at, 15);
    }
    if (!docLooks.lang.empty()) {
        std::string_view he = "<w:lang w:val=\"he-IL\" w:bidi=\"he-IL\"/>";
        std::size_t at = t.find(he);
        if (at != std::string::npos)
            t.replace(at, he.size(), "<w:lang w:val=\"" + docLooks.lang + "\" w:bidi=\"" +
                                         (docLooks.lang == "ar-SA" ? "ar-SA" : "he-IL") + "\"/>");
    }
    return t;
}

bool buildPackage(const Doc& doc, std::string_view product, std::string& out,
                  std::chrono::system_clock::time_point now) {
    docPics.clear();
    docTable = &doc.pics;
    docLooks = lookOf(doc);
    bool hebrew = docLooks.rtl && docLooks.lang.empty();
    // Room for the usual size of a block's XML, so the body is seldom copied as it grows.
    std::string body;
    body.reserve(std::min<std::size_t>(doc.blocks.size() * 512, std::size_t(4) << 20));
    docTableNumbers.assign(doc.pics.size(), 0);
    tableDrawings = 0;
    struct unset {
        ~unset() {
            docTable = nullptr;
            docLooks = docLook{};
        }
    } tableGoesWithTheBuild;
    for (const DocBlock& b : doc.blocks)
        if (!putBlock(body, b) || body.size() > maxPartBytes) return false;

    std::string footer = footerHead;
    DocRun credit;
    credit.text = doc.credit;
    credit.color = "7A7A86";
    credit.size = 9;
    putPara(footer, {credit}, "", "center", 9, 0, false);
    // The page number stands under the credit, counted by Word itself as the document grows.
    footer.resize(footer.size() - 6);  // reopen the paragraph: drop its closing </w:p>
    DocRun page = credit;
    bool en = docLooks.lang == "en-US", ar = docLooks.lang == "ar-SA";
    page.text = en ? msg::wordPageEn : ar ? msg::wordPageAr : msg::wordPage;
    putRun(footer, 9, page);
    putField(footer, "PAGE", page);
    page.text = en ? msg::wordOfEn : ar ? msg::wordOfAr : msg::wordOf;
    putRun(footer, 9, page);
    putField(footer, "NUMPAGES", page);
    footer += "</w:p></w:ftr>";

    std::string rels = documentRelsHead;
    putPicRels(rels);
    rels += "</Relationships>";

    std::string when = utcText(now);
    std::string core = coreHead;
    putText(core, doc.title);
    core += "</dc:title><dc:creator>";
    putText(core, std::string(product) + " \xC2\xB7 " + makerName);
    core += "</dc:creator>\n<dcterms:created xsi:type=\"dcterms:W3CDTF\">";
    core += when;
    core += "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">";
    core += when;
    core += "</dcterms:modified>\n</cp:coreProperties>";

    zipWriter z;
    z.buf.reserve(body.size() / 4 + 16384);
    if (!zipOpen(z)) return false;
    bool ok = zipAddFixed(z, "[Content_Types].xml", contentTypes) &&
              zipAddFixed(z, "_rels/.rels", packageRels) &&
              zipAdd(z, "word/_rels/document.xml.rels", {rels}) &&
              zipAdd(z, "word/document.xml", {documentHead, body, hebrew ? std::string(documentTail) : inLook(documentTail)}) &&
              (hebrew ? zipAddFixed(z, "word/styles.xml", styles) : zipAdd(z, "word/styles.xml", {inLook(styles)})) &&
              zipAdd(z, "word/footer1.xml", {footer}) &&
              zipAdd(z, "docProps/core.xml", {core});
    for (std::size_t n = 1; ok && n <= docPics.size(); n++)
        ok = zipStore(z, "word/media/pic" + std::to_string(n) + "." + docPics[n - 1].ext, docPics[n - 1].data);
    zipEnd(z);
    if (!ok || !zipClose(z)) return false;
    out = std::move(z.buf);
    return true;
}

}  // namespace

bool decodeDoc(const json& j, Doc& out) {
    out = Doc{};
    if (j.is_null()) return true;
    if (!j.is_object()) return false;
    return getText(j, "title", out.title) && getText(j, "credit", out.credit) && getText(j, "dir", out.dir) &&
           getText(j, "lang", out.lang) &&
           getList(j, "blocks", out.blocks, blockValue) &&
           getList(j, "pics", out.pics, [](const json& v, std::string& p) {
               if (v.is_null()) return true;
               if (!v.is_string()) return false;
               p = v.get_ref<const std::string&>();
               return true;
           });
}

bool decodeDocxRequest(const json& j, DocxRequest& out) {
    out = DocxRequest{};
    if (j.is_null()) return true;
    if (!j.is_object()) return false;
    if (!getText(j, "name", out.name)) return false;
    auto it = j.find("doc");
    return it == j.end() || decodeDoc(*it, out.doc);
}

std::string saneJSON(std::string_view s) {
    auto p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size(), i = 0;
    auto hex4 = [&](std::size_t at) -> long {
        if (at + 6 > n || s[at] != '\\' || s[at + 1] != 'u') return -1;
        long v = 0;
        for (std::size_t k = at + 2; k < at + 6; k++) {
            char c = s[k];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return -1;
            v = v * 16 + d;
        }
        return v;
    };
    std::string out;
    out.reserve(n);
    bool inString = false;
    while (i < n) {
        // Runs of bytes below 0x80 other than quotes and backslashes are copied whole: a picture
        // in a request is hundreds of kilobytes of them.
        std::size_t run = i;
        while (run < n && p[run] < 0x80 && p[run] != '"' && p[run] != '\\') ++run;
        if (run > i) {
            out.append(s.data() + i, run - i);
            i = run;
            continue;
        }
        unsigned char c = p[i];
        if (c >= 0x80) {
            std::size_t len = utf8Len(p + i, n - i);
            if (len == 0) {
                out += replacement;
                i++;
            } else {
                out.append(s.data() + i, len);
                i += len;
            }
            continue;
        }
        if (inString && c == '\\') {
            long cp = hex4(i);
            std::size_t len = i + 1 < n ? 2 : 1;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                long low = hex4(i + 6);
                if (low >= 0xDC00 && low <= 0xDFFF)
                    len = 12;
                else {
                    out += "\\uFFFD"sv;
                    i += 6;
                    continue;
                }
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                out += "\\uFFFD"sv;
                i += 6;
                continue;
            } else if (cp >= 0) {
                len = 6;
            }
            out.append(s.data() + i, len);
            i += len;
            continue;
        }
        if (c == '"') inString = !inString;
        out += char(c);
        i++;
    }
    return out;
}

bool decodeCleanDocx(std::string_view cleanText, DocxRequest& out) {
    json j = json::parse(cleanText, nullptr, false);
    return j.is_object() && decodeDocxRequest(j, out);
}

bool decodeDocxText(std::string_view jsonText, DocxRequest& out) { return decodeCleanDocx(saneJSON(jsonText), out); }

std::string xmlText(std::string_view text) {
    std::string out;
    putText(out, text);
    return out;
}

std::string paraXMLKeep(const std::vector<DocRun>& runs, std::string_view style,
                        std::string_view align, std::int64_t size, std::int64_t spaceAfter,
                        bool keep) {
    std::string out;
    putPara(out, runs, style, align, size, spaceAfter, keep);
    return out;
}

std::string runXML(std::int64_t size, const DocRun& run) {
    std::string out;
    putRun(out, size, run);
    return out;
}

std::string picXML(const DocRun& run) {
    std::string out;
    putPic(out, run);
    return out;
}

std::string picRels() {
    std::string out;
    putPicRels(out);
    return out;
}

std::string tableXML(const DocBlock& block) {
    std::string out;
    putTable(out, block);
    return out;
}

std::string blockXML(const DocBlock& block) {
    std::string out;
    putBlock(out, block);
    return out;
}

bool base64Decode(std::string_view text, std::string& out) {
    static const auto table = [] {
        std::array<signed char, 256> t;
        t.fill(-1);
        const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; i++) t[static_cast<unsigned char>(abc[i])] = static_cast<signed char>(i);
        return t;
    }();
    out.clear();
    if (text.size() % 4 != 0) return false;
    // Written in place: a picture is a few hundred kilobytes, and a byte appended at a time took
    // longer than the rest of its way into the package.
    out.resize(text.size() / 4 * 3);
    char* o = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pad = 0;
        if (last && p[i + 3] == '=') pad = p[i + 2] == '=' ? 2 : 1;
        int a = table[p[i]], b = table[p[i + 1]], c = pad >= 2 ? 0 : table[p[i + 2]], d = pad >= 1 ? 0 : table[p[i + 3]];
        if ((a | b | c | d) < 0) return false;
        std::uint32_t v = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6 | std::uint32_t(d);
        *o++ = char(v >> 16);
        if (pad < 2) *o++ = char(v >> 8);
        if (pad < 1) *o++ = char(v);
    }
    out.resize(std::size_t(o - out.data()));
    return true;
}

bool makeDocx(const Doc& doc, std::string_view product, std::string& out,
              std::chrono::system_clock::time_point now) {
    std::lock_guard<std::mutex> hold(docxLock);
    try {
        return buildPackage(doc, product, out, now);
    } catch (const std::exception&) {
        return false;  // out of memory while growing a part: the build fails, the process goes on
    }
}

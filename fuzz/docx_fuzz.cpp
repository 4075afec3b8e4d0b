// libFuzzer target: any input is read as a request body, as a Doc (and, whatever it is, as raw
// text inside a fixed Doc); every package built must be a sound ZIP archive of well-formed XML parts in order,
// with one media entry per collected picture.
#include "docx.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <zlib.h>

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

std::uint32_t le16(const std::string& s, std::size_t at) {
    require(at + 2 <= s.size());
    return std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8;
}

std::uint32_t le32(const std::string& s, std::size_t at) {
    return le16(s, at) | le16(s, at + 2) << 16;
}

std::uint64_t le64(const std::string& s, std::size_t at) {
    return le32(s, at) | std::uint64_t(le32(s, at + 4)) << 32;
}

std::string inflateRaw(std::string_view packed, std::size_t size) {
    std::string out(size, '\0');
    z_stream zs{};
    require(inflateInit2(&zs, -MAX_WBITS) == Z_OK);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = uInt(packed.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    int rc = inflate(&zs, Z_FINISH);
    require(rc == Z_STREAM_END && zs.avail_out == 0 && zs.avail_in == 0);
    inflateEnd(&zs);
    return out;
}

void wellFormed(const std::string& xml) {
    xmlDocPtr d = xmlReadMemory(xml.data(), int(xml.size()), "part.xml", "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    require(d != nullptr);
    xmlFreeDoc(d);
}

// Reads the archive back from its end records, as an unzipper does, and checks every entry.
void checkPackage(const std::string& zip, std::size_t pictures) {
    require(zip.size() >= 22);
    std::size_t end = zip.size() - 22;
    require(le32(zip, end) == 0x06054b50 && le16(zip, end + 20) == 0);  // no comment
    std::uint64_t count = le16(zip, end + 10), dirSize = le32(zip, end + 12), dirAt = le32(zip, end + 16);
    if (count == 0xFFFF && end >= 20 && le32(zip, end - 20) == 0x07064b50) {
        std::size_t at = std::size_t(le64(zip, end - 12));
        require(le32(zip, at) == 0x06064b50);
        count = le64(zip, at + 32);
        dirSize = le64(zip, at + 40);
        dirAt = le64(zip, at + 48);
    }
    require(count == 7 + pictures);
    static const char* fixed[] = {"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                                  "word/document.xml", "word/styles.xml", "word/footer1.xml", "docProps/core.xml"};
    std::size_t at = std::size_t(dirAt), local = 0;
    for (std::uint64_t i = 0; i < count; i++) {
        require(le32(zip, at) == 0x02014b50);
        require(le16(zip, at + 10) == 8 && le16(zip, at + 12) == 0 && le16(zip, at + 14) == 0);
        std::uint32_t crc = le32(zip, at + 16), packed = le32(zip, at + 20), size = le32(zip, at + 24);
        std::uint32_t nameLen = le16(zip, at + 28), extra = le16(zip, at + 30), comment = le16(zip, at + 32);
        std::size_t offset = le32(zip, at + 42);
        require(at + 46 + nameLen <= zip.size());
        std::string name = zip.substr(at + 46, nameLen);
        if (i < 7)
            require(name == fixed[i]);
        else
            require(name.rfind("word/media/pic" + std::to_string(i - 6) + ".", 0) == 0);
        require(offset == local);  // entries stand back to back, in directory order
        require(le32(zip, offset) == 0x04034b50 && le32(zip, offset + 14) == crc &&
                le32(zip, offset + 18) == packed && le32(zip, offset + 22) == size &&
                le16(zip, offset + 26) == nameLen && le16(zip, offset + 28) == 0);
        std::size_t data = offset + 30 + nameLen;
        require(data + packed <= dirAt);
        std::string content = inflateRaw(std::string_view(zip).substr(data, packed), size);
        require(crc32(0, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())) == crc);
        if (i < 7) wellFormed(content);
        local = data + packed;
        at += 46 + nameLen + extra + comment;
    }
    require(local == dirAt && at == dirAt + dirSize);
}

void buildAndCheck(const Doc& doc) {
    std::string zip;
    if (!makeDocx(doc, "Tarsilo", zip)) return;  // only an oversized document may fail
    std::size_t pictures;
    {
        std::lock_guard<std::mutex> hold(docxLock);
        pictures = docPics.size();
    }
    checkPackage(zip, pictures);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlInitParser();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // As the endpoint reads it (a request object), and as a bare Doc.
    DocxRequest req;
    if (decodeDocxText(text, req)) buildAndCheck(req.doc);
    auto j = nlohmann::json::parse(saneJSON(text), nullptr, false);
    Doc doc;
    if (!j.is_discarded() && decodeDoc(j, doc)) buildAndCheck(doc);

    // The same bytes as raw text in every place that takes text, invalid UTF-8 included.
    DocRun run;
    run.text = text;
    run.color = text.substr(0, 6);
    run.size = size % 100;
    DocRun pic;
    pic.img = "data:image/png;base64," + text;
    pic.w = std::int64_t(size) - 3;
    DocCell cell{{{run, pic}, {}}, text.substr(0, 6)};
    Doc raw;
    raw.title = text;
    raw.credit = text;
    raw.blocks = {DocBlock{.t = "p", .runs = {run, pic}, .align = text},
                  DocBlock{.t = "table", .rows = {{cell, cell}, {cell}}, .widths = {std::int64_t(size)},
                           .height = std::int64_t(size), .border = text}};
    buildAndCheck(raw);
    return 0;
}

/*
 * Turns a document of paragraphs, tables and pictures into the bytes of a .docx file, which is a
 * zip archive of XML parts. Callers first fill a Document; to_bytes then writes each part as text,
 * ties the parts together by relationship ids and content types, and packs them in memory. The ids
 * and part names are agreed between several functions and must change together. With a PartCache,
 * parts that repeat from one document to the next are compressed once and copied afterwards.
 * Libzip failures while packing are thrown as runtime errors.
 */
#include "documents/docx_writer.h"

#include "core/databank/version.h"
#include "core/model/local_time.h"
#include "core/model/utf8.h"

#include <zip.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

namespace sendrilo::docx {

namespace {

// Namespace names are identifiers that readers compare character by character; nothing is fetched
// from them.
constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kWp = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr const char* kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kPic = "http://schemas.openxmlformats.org/drawingml/2006/picture";
// The start of a relationship type, kept with its closing slash so that "styles" or "image" can be
// appended.
constexpr const char* kOfficeRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A4 portrait with 2.54 cm above and below, 2 cm at the sides.
constexpr int kPageWidth = 11906;
// Lengths here are in twips, 1440 to the inch. The height less both margins is 16838 - 2 × 1440 =
// 13958 twips, or 24.6 cm.
constexpr int kPageHeight = 16838;
constexpr int kMarginTopBottom = 1440;
// The text block is 11906 - 2 × 1134 = 9638 twips wide. The Header and Footer styles in kStyles
// repeat that figure as their right tab stop, and half of it, 4819, as the centre one, so a new
// margin means new tab stops.
constexpr int kMarginSide = 1134;
constexpr int kTextBlock = kPageWidth - 2 * kMarginSide;

// The declaration is written by hand to carry standalone="yes", so pugixml is told to leave its
// own out. Raw format adds no indentation between the elements.
std::string to_string(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + out.str();
}

pugi::xml_node add(pugi::xml_node parent, const char* name) {
    return parent.append_child(name);
}

// Many WordprocessingML elements carry their whole value in w:val. The node is returned so that a
// caller can add further attributes, as write_table does for w:tblLook.
pugi::xml_node add_val(pugi::xml_node parent, const char* name, const std::string& val) {
    auto n = parent.append_child(name);
    n.append_attribute("w:val") = val.c_str();
    return n;
}

// Appends without looking for an attribute of the same name, so a name may be set once per node; a
// repeated attribute is not well-formed XML.
void set(pugi::xml_node n, const char* attr, const std::string& value) {
    n.append_attribute(attr) = value.c_str();
}

void set(pugi::xml_node n, const char* attr, int value) {
    n.append_attribute(attr) = value;
}

// Null for an unset alignment makes write_paragraph leave w:jc out, so that the paragraph style
// decides.
const char* align_value(Align a) {
    switch (a) {
        case Align::left:
            return "left";
        case Align::center:
            return "center";
        case Align::right:
            return "right";
        case Align::both:
            return "both";
        case Align::unset:
            break;
    }
    return nullptr;
}

// Writes only what the run sets itself; the rest comes from the paragraph style and the document
// defaults. The schema fixes the order of the children: fonts, bold, size, vertical alignment.
void write_run_properties(pugi::xml_node r, const RunFormat& f) {
    bool any = f.font || f.east_asia || f.size_pt || f.bold || f.subscript;
    if (!any) return;
    auto rpr = add(r, "w:rPr");
    if (f.font || f.east_asia) {
        auto fonts = add(rpr, "w:rFonts");
        if (f.font) {
            set(fonts, "w:ascii", *f.font);
            set(fonts, "w:hAnsi", *f.font);
        }
        if (f.east_asia) set(fonts, "w:eastAsia", *f.east_asia);
    }
    if (f.bold) {
        auto b = add(rpr, "w:b");
        // Bold set to false differs from bold left unset: it is written as 0 and switches off the
        // bold of a style such as Heading1.
        if (!*f.bold) set(b, "w:val", "0");
    }
    // Sizes are in half points: 10.5 pt is written as 21.
    if (f.size_pt) add_val(rpr, "w:sz", std::to_string(std::lround(*f.size_pt * 2)));
    if (f.subscript) add_val(rpr, "w:vertAlign", "subscript");
}

void append_text(pugi::xml_node r, const std::string& piece) {
    if (piece.empty()) return;
    auto t = add(r, "w:t");
    // Without this attribute a word processor may drop spaces at the ends of the text.
    if (piece.front() == ' ' || piece.back() == ' ' || piece.find("  ") != std::string::npos)
        set(t, "xml:space", "preserve");
    t.text().set(piece.c_str());
}

// The id by which a picture is found. write_picture refers to it and to_bytes declares it, both
// through this function so that they agree: picture 0 is rIdPicture1.
std::string picture_rel(std::size_t picture) {
    return "rIdPicture" + std::to_string(picture + 1);
}

// An inline DrawingML picture, its size in EMU (360000 to the centimetre).
void write_picture(pugi::xml_node r, const PictureRef& ref) {
    // A width of 4 cm becomes 1440000. The size is written twice, for the space kept in the line
    // and for the picture's own shape.
    const std::string cx = std::to_string(std::llround(ref.width_cm * 360000)),
                      cy = std::to_string(std::llround(ref.height_cm * 360000));
    const std::string id = std::to_string(ref.picture + 1);
    const std::string name = "图片" + id;
    // The wp prefix is declared on the root by document_part, while the a and pic prefixes are
    // declared below on the elements that first use them.
    auto inline_ = add(add(r, "w:drawing"), "wp:inline");
    for (const char* d : {"distT", "distB", "distL", "distR"}) set(inline_, d, 0);
    auto extent = add(inline_, "wp:extent");
    set(extent, "cx", cx);
    set(extent, "cy", cy);
    auto doc_pr = add(inline_, "wp:docPr");
    set(doc_pr, "id", id);
    set(doc_pr, "name", name);
    auto locks = add(add(inline_, "wp:cNvGraphicFramePr"), "a:graphicFrameLocks");
    set(locks, "xmlns:a", kA);
    set(locks, "noChangeAspect", 1);
    auto graphic = add(inline_, "a:graphic");
    set(graphic, "xmlns:a", kA);
    auto data = add(graphic, "a:graphicData");
    set(data, "uri", kPic);
    auto pic = add(data, "pic:pic");
    set(pic, "xmlns:pic", kPic);
    auto nv = add(pic, "pic:nvPicPr");
    auto c_nv = add(nv, "pic:cNvPr");
    set(c_nv, "id", id);
    set(c_nv, "name", name);
    add(nv, "pic:cNvPicPr");
    auto fill = add(pic, "pic:blipFill");
    set(add(fill, "a:blip"), "r:embed", picture_rel(ref.picture));
    // Stretches the image over the whole rectangle, so the size comes from the reference and not
    // from the pixels of the PNG.
    add(add(fill, "a:stretch"), "a:fillRect");
    auto sp = add(pic, "pic:spPr");
    auto xfrm = add(sp, "a:xfrm");
    auto off = add(xfrm, "a:off");
    set(off, "x", 0);
    set(off, "y", 0);
    auto ext = add(xfrm, "a:ext");
    set(ext, "cx", cx);
    set(ext, "cy", cy);
    auto geom = add(sp, "a:prstGeom");
    set(geom, "prst", "rect");
    add(geom, "a:avLst");
}

// A run is a picture, a page number or text, tested in that order; the text of a run with a
// picture or page number is not written.
void write_run(pugi::xml_node p, const Run& run) {
    if (run.picture) {
        write_picture(add(p, "w:r"), *run.picture);
        return;
    }
    if (run.page_number) {
        auto fld = add(p, "w:fldSimple");
        set(fld, "w:instr", " PAGE ");
        auto r = add(fld, "w:r");
        write_run_properties(r, run.format);
        // The word processor works out the field; the 1 is the result shown until it does.
        append_text(r, "1");
        return;
    }
    auto r = add(p, "w:r");
    write_run_properties(r, run.format);
    // Cleaned before it is split, as XML cannot hold most control characters at all. Tabs and line
    // ends become elements of their own: "a\tb\r\nc" gives text a, a tab, text b, one break and
    // text c.
    std::string text = xml_safe_text(run.text);
    std::string piece;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\t' || c == '\n' || c == '\r') {
            append_text(r, piece);
            piece.clear();
            add(r, c == '\t' ? "w:tab" : "w:br");
            // Skips the second half of a Windows line end, which would otherwise give two breaks.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            piece += c;
        }
    }
    append_text(r, piece);
}

void write_paragraph(pugi::xml_node parent, const Paragraph& para) {
    auto p = add(parent, "w:p");
    const char* jc = align_value(para.align);
    // The properties element is written when there is something to put in it, and its children
    // follow the order of the schema: style, indent, alignment.
    bool indent = para.first_line_indent_cm || para.left_indent_cm || para.hanging_indent_cm;
    if (!para.style.empty() || jc || indent) {
        auto ppr = add(p, "w:pPr");
        if (!para.style.empty()) add_val(ppr, "w:pStyle", para.style);
        if (indent) {
            auto ind = add(ppr, "w:ind");
            if (para.left_indent_cm) set(ind, "w:left", cm_to_twips(*para.left_indent_cm));
            // First-line and hanging indents exclude each other in the format; when both are set,
            // the first-line one wins.
            if (para.first_line_indent_cm)
                set(ind, "w:firstLine", cm_to_twips(*para.first_line_indent_cm));
            else if (para.hanging_indent_cm)
                set(ind, "w:hanging", cm_to_twips(*para.hanging_indent_cm));
        }
        if (jc) add_val(ppr, "w:jc", jc);
    }
    for (const auto& run : para.runs) write_run(p, run);
}

void write_table(pugi::xml_node body, const Table& table) {
    if (table.grid_twips.empty()) return;  // a table needs at least one column
    auto tbl = add(body, "w:tbl");
    auto tblpr = add(tbl, "w:tblPr");
    if (!table.style.empty()) add_val(tblpr, "w:tblStyle", table.style);
    // The whole text block: a grid wider than the page is scaled down to fit it.
    auto tblw = add(tblpr, "w:tblW");
    set(tblw, "w:w", 5000);
    set(tblw, "w:type", "pct");
    if (table.centered) add_val(tblpr, "w:jc", "center");
    set(add(tblpr, "w:tblLayout"), "w:type", table.autofit ? "autofit" : "fixed");
    // 04A0 is the older form of the flags set below: 0020 for the first row, 0080 for the first
    // column and 0400 for no vertical bands. The two must say the same.
    auto look = add_val(tblpr, "w:tblLook", "04A0");
    set(look, "w:firstRow", 1);
    set(look, "w:lastRow", 0);
    set(look, "w:firstColumn", 1);
    set(look, "w:lastColumn", 0);
    set(look, "w:noHBand", 0);
    set(look, "w:noVBand", 1);
    // The column count comes from the grid and not from the rows: a short row is filled up with
    // empty cells, and cells beyond the grid are not written.
    auto grid = add(tbl, "w:tblGrid");
    for (int w : table.grid_twips) set(add(grid, "w:gridCol"), "w:w", w);

    for (const auto& row : table.rows) {
        auto tr = add(tbl, "w:tr");
        if (row.height_cm || row.keep_whole || row.repeat_as_header) {
            auto trpr = add(tr, "w:trPr");
            if (row.keep_whole) add(trpr, "w:cantSplit");
            // A height of 12.1 cm becomes 6860 twips.
            if (row.height_cm) set(add(trpr, "w:trHeight"), "w:val", cm_to_twips(*row.height_cm));
            if (row.repeat_as_header) add(trpr, "w:tblHeader");
        }
        for (std::size_t i = 0; i < table.grid_twips.size(); ++i) {
            auto tc = add(tr, "w:tc");
            auto tcpr = add(tc, "w:tcPr");
            auto tcw = add(tcpr, "w:tcW");
            set(tcw, "w:w", table.grid_twips[i]);
            set(tcw, "w:type", "dxa");
            if (i < row.cells.size() && row.cells[i].vertical_center)
                add_val(tcpr, "w:vAlign", "center");
            // A cell must hold at least one paragraph, so a missing one gets an empty w:p; without
            // it a word processor may report the file as damaged.
            if (i < row.cells.size())
                write_paragraph(tc, row.cells[i].paragraph);
            else
                add(tc, "w:p");
        }
    }
}

// Declares the prefixes the writers below use. pugixml does not check prefixes, so an undeclared
// one would go unnoticed until a reader refuses the part.
pugi::xml_node word_root(pugi::xml_document& doc, const char* name) {
    auto root = doc.append_child(name);
    set(root, "xmlns:w", kW);
    set(root, "xmlns:r", kR);
    return root;
}

// The root name, w:hdr or w:ftr, is the only difference between the two parts; each holds a single
// paragraph.
std::string header_footer_part(const char* root_name, const Paragraph& para) {
    pugi::xml_document doc;
    auto root = word_root(doc, root_name);
    write_paragraph(root, para);
    return to_string(doc);
}

// Writes the blocks in the order they were added. The relationship ids for header and footer are
// literals that to_bytes must declare under the same names.
std::string document_part(const Document& d) {
    pugi::xml_document doc;
    auto root = word_root(doc, "w:document");
    set(root, "xmlns:wp", kWp);
    auto body = add(root, "w:body");
    for (const auto& block : d.blocks()) {
        if (const auto* p = std::get_if<Paragraph>(&block))
            write_paragraph(body, *p);
        else
            write_table(body, std::get<Table>(block));
    }
    // The section's page setup must be the last child of the body, with the header and footer
    // references ahead of the page size.
    auto sect = add(body, "w:sectPr");
    if (d.header) {
        auto h = add(sect, "w:headerReference");
        set(h, "w:type", "default");
        set(h, "r:id", "rIdHeader1");
    }
    if (d.footer) {
        auto f = add(sect, "w:footerReference");
        set(f, "w:type", "default");
        set(f, "r:id", "rIdFooter1");
    }
    auto sz = add(sect, "w:pgSz");
    set(sz, "w:w", kPageWidth);
    set(sz, "w:h", kPageHeight);
    // The header and footer distances, 851 and 992 twips, are 1.5 and 1.75 cm from the page edge,
    // within the 2.54 cm margins.
    auto mar = add(sect, "w:pgMar");
    set(mar, "w:top", kMarginTopBottom);
    set(mar, "w:right", kMarginSide);
    set(mar, "w:bottom", kMarginTopBottom);
    set(mar, "w:left", kMarginSide);
    set(mar, "w:header", 851);
    set(mar, "w:footer", 992);
    set(mar, "w:gutter", 0);
    set(add(sect, "w:cols"), "w:space", 425);
    // No line grid: it would snap every line of larger text to two grid lines.
    set(add(sect, "w:docGrid"), "w:linePitch", 312);
    return to_string(doc);
}

// The template's styles. Fonts by their Chinese names, as Chinese word processors expect them.
// Runs without a font of their own (the text after "P₂O₅" in a formula cell) are 宋体 12 pt like
// the rest of the table.
constexpr const char* kStyles =
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
<w:docDefaults>
<w:rPrDefault><w:rPr><w:rFonts w:ascii="宋体" w:hAnsi="宋体" w:eastAsia="宋体" w:cs="Times New Roman"/><w:kern w:val="2"/><w:sz w:val="24"/><w:szCs w:val="24"/><w:lang w:val="en-US" w:eastAsia="zh-CN" w:bidi="ar-SA"/></w:rPr></w:rPrDefault>
<w:pPrDefault><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault>
</w:docDefaults>
<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/><w:pPr><w:widowControl w:val="0"/><w:spacing w:after="120" w:line="300" w:lineRule="auto"/><w:jc w:val="both"/></w:pPr></w:style>
<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont"><w:name w:val="Default Paragraph Font"/><w:uiPriority w:val="1"/><w:semiHidden/><w:unhideWhenUsed/></w:style>
<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/><w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>
<w:style w:type="numbering" w:default="1" w:styleId="NoList"><w:name w:val="No List"/><w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/></w:style>
<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:uiPriority w:val="10"/><w:qFormat/><w:pPr><w:keepNext/><w:spacing w:before="240" w:after="360" w:line="240" w:lineRule="auto"/><w:jc w:val="center"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:rFonts w:eastAsia="宋体"/><w:kern w:val="28"/><w:sz w:val="40"/><w:szCs w:val="40"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:uiPriority w:val="9"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="360" w:after="180" w:line="240" w:lineRule="auto"/><w:jc w:val="left"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:rFonts w:eastAsia="黑体"/><w:b/><w:kern w:val="44"/><w:sz w:val="32"/><w:szCs w:val="32"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:uiPriority w:val="9"/><w:unhideWhenUsed/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="240" w:after="120" w:line="240" w:lineRule="auto"/><w:jc w:val="left"/><w:outlineLvl w:val="1"/></w:pPr><w:rPr><w:rFonts w:eastAsia="黑体"/><w:b/><w:sz w:val="28"/><w:szCs w:val="28"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Header"><w:name w:val="header"/><w:basedOn w:val="Normal"/><w:uiPriority w:val="99"/><w:unhideWhenUsed/><w:pPr><w:pBdr><w:bottom w:val="single" w:sz="6" w:space="1" w:color="auto"/></w:pBdr><w:tabs><w:tab w:val="center" w:pos="4819"/><w:tab w:val="right" w:pos="9638"/></w:tabs><w:snapToGrid w:val="0"/><w:spacing w:after="0" w:line="240" w:lineRule="auto"/><w:jc w:val="left"/></w:pPr><w:rPr><w:sz w:val="18"/><w:szCs w:val="18"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Footer"><w:name w:val="footer"/><w:basedOn w:val="Normal"/><w:uiPriority w:val="99"/><w:unhideWhenUsed/><w:pPr><w:tabs><w:tab w:val="center" w:pos="4819"/><w:tab w:val="right" w:pos="9638"/></w:tabs><w:snapToGrid w:val="0"/><w:spacing w:after="0" w:line="240" w:lineRule="auto"/><w:jc w:val="left"/></w:pPr><w:rPr><w:sz w:val="18"/><w:szCs w:val="18"/></w:rPr></w:style>
<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:basedOn w:val="TableNormal"/><w:uiPriority w:val="59"/><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr><w:tblPr><w:tblBorders><w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/></w:tblBorders></w:tblPr></w:style>
</w:styles>)";

// Compatibility mode 15 keeps current versions of Word from opening the document in an older
// layout mode.
constexpr const char* kSettings =
    R"(<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:zoom w:percent="100"/><w:defaultTabStop w:val="420"/><w:drawingGridVerticalSpacing w:val="156"/><w:characterSpacingControl w:val="compressPunctuation"/><w:compat><w:spaceForUL/><w:balanceSingleByteDoubleByteWidth/><w:doNotLeaveBackslashAlone/><w:ulTrailSpace/><w:doNotExpandShiftReturn/><w:adjustLineHeightInTable/><w:useFELayout/><w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat><w:themeFontLang w:val="en-US" w:eastAsia="zh-CN"/><w:decimalSymbol w:val="."/><w:listSeparator w:val=","/></w:settings>)";

// The alternative names let a system that knows these fonts by their Latin names find them.
constexpr const char* kFontTable =
    R"(<w:fonts xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:font w:name="Times New Roman"><w:panose1 w:val="02020603050405020304"/><w:charset w:val="00"/><w:family w:val="roman"/><w:pitch w:val="variable"/></w:font><w:font w:name="宋体"><w:altName w:val="SimSun"/><w:panose1 w:val="02010600030101010101"/><w:charset w:val="86"/><w:family w:val="auto"/><w:pitch w:val="variable"/></w:font><w:font w:name="黑体"><w:altName w:val="SimHei"/><w:panose1 w:val="02010609060101010101"/><w:charset w:val="86"/><w:family w:val="modern"/><w:pitch w:val="fixed"/></w:font></w:fonts>)";

// Each part needs a content type, by its extension or by its own entry, so this list must match
// the parts to_bytes adds. Part names begin with a slash here and without one in the archive. The
// flags keep entries for absent parts out.
std::string content_types(bool header, bool footer, bool pictures) {
    std::string s =
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)";
    if (pictures) s += R"(<Default Extension="png" ContentType="image/png"/>)";
    s +=
        R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
        R"(<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>)"
        R"(<Override PartName="/word/fontTable.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml"/>)";
    if (header)
        s +=
            R"(<Override PartName="/word/header1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/>)";
    if (footer)
        s +=
            R"(<Override PartName="/word/footer1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"/>)";
    s +=
        R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
        R"(<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>)"
        "</Types>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + s;
}

// Each entry is an id, a type and a target. A target is relative to the folder of the part it
// belongs to: "styles.xml" of the main document means word/styles.xml, while the package's own
// list has to say "word/document.xml".
std::string relationships(const std::vector<std::array<std::string, 3>>& rels) {
    pugi::xml_document doc;
    auto root = doc.append_child("Relationships");
    set(root, "xmlns", kRelsNs);
    for (const auto& [id, type, target] : rels) {
        auto r = add(root, "Relationship");
        set(r, "Id", id);
        set(r, "Type", type);
        set(r, "Target", target);
    }
    return to_string(doc);
}

// UTC with a closing Z, as the W3CDTF type named in core_properties requires. The time goes down
// to the second, so the core properties seldom repeat between documents and gain little from the
// cache.
std::string utc_now_w3c() {
    return utc_time_text(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()),
                         "%Y-%m-%dT%H:%M:%SZ");
}

std::string core_properties(const Document& d) {
    pugi::xml_document doc;
    auto root = doc.append_child("cp:coreProperties");
    set(root, "xmlns:cp",
        "http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
    set(root, "xmlns:dc", "http://purl.org/dc/elements/1.1/");
    set(root, "xmlns:dcterms", "http://purl.org/dc/terms/");
    set(root, "xmlns:dcmitype", "http://purl.org/dc/dcmitype/");
    set(root, "xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
    add(root, "dc:title").text().set(xml_safe_text(d.title).c_str());
    add(root, "dc:creator").text().set(xml_safe_text(d.creator).c_str());
    // Read once, so that the created and modified times are the same.
    std::string now = utc_now_w3c();
    for (const char* name : {"dcterms:created", "dcterms:modified"}) {
        auto n = add(root, name);
        set(n, "xsi:type", "dcterms:W3CDTF");
        n.text().set(now.c_str());
    }
    return to_string(doc);
}

// The program's version in the form the properties require: XX.YYYY.
std::string office_app_version() {
    int major = 0;
    int minor = 0;
    std::sscanf(SENDRILO_VERSION, "%d.%d", &major, &minor);
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%04d", major % 100, minor % 10000);
    return text;
}

std::string app_properties(const Document& d) {
    pugi::xml_document doc;
    auto root = doc.append_child("Properties");
    set(root, "xmlns", "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties");
    set(root, "xmlns:vt", "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes");
    // The document's creator serves as the application name too.
    add(root, "Application").text().set(xml_safe_text(d.creator).c_str());
    add(root, "AppVersion").text().set(office_app_version().c_str());
    add(root, "DocSecurity").text().set("0");
    return to_string(doc);
}

using Parts = std::vector<std::pair<std::string, std::string>>;

// Releases one reference to a source; libzip destroys it when the last one is gone.
struct ZipSourceFree {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};
// Closes an archive without writing anything, which suits both a cached archive open for reading
// and a failed one.
struct ZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};

}  // namespace

// One part as the last document had it, compressed in an archive of its own once a second
// document had it the same.
struct PartCache::Last {
    // The uncompressed text, kept for comparison with the next document's part.
    std::string data;
    // Must stay unchanged while `archive` is open, since libzip reads from this memory without a
    // copy. It is declared before the archive so that it is destroyed after it.
    std::string zipped;
    std::unique_ptr<zip_t, ZipDiscard> archive;  // over `zipped`, read only
};

// Defined here because destroying the kept parts needs the full definition of Last.
PartCache::PartCache() = default;
PartCache::~PartCache() = default;

namespace {

std::string zip_parts(const Parts& parts, const std::vector<zip_t*>& cached);

// The part alone in an archive opened for reading; nothing when it cannot be made.
// libzip (1.7) now and then refuses a new archive in memory as read-only when two threads make
// one at the same moment: the batch's workers take turns opening (compressing stays apart).
std::mutex& archive_opening() {
    static std::mutex opening;
    return opening;
}

std::unique_ptr<zip_t, ZipDiscard> archive_of(const std::string& name, PartCache::Last& part) {
    // Compresses the part afresh, as there is no cached archive to copy from. This must come
    // before the lock is taken: zip_parts locks the same mutex, which cannot be locked twice by
    // one thread.
    part.zipped = zip_parts({{name, part.data}}, {nullptr});
    zip_error_t error;
    zip_error_init(&error);
    const std::lock_guard lock(archive_opening());
    // The 0 tells libzip not to free the memory, which belongs to part.zipped.
    zip_source_t* source =
        zip_source_buffer_create(part.zipped.data(), part.zipped.size(), 0, &error);
    if (!source) return nullptr;
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    // An opened archive owns its source; after a failed opening the source is still ours to free.
    // The null result makes to_bytes compress the part in the usual way, and the next document
    // with the same part tries again.
    if (!archive) zip_source_free(source);
    return std::unique_ptr<zip_t, ZipDiscard>(archive);
}

// Zips the parts in memory; the order is kept ([Content_Types].xml first). A part with an
// archive in `cached` is copied from it compressed.
std::string zip_parts(const Parts& parts, const std::vector<zip_t*>& cached) {
    zip_error_t error;
    zip_error_init(&error);
    std::unique_lock lock(archive_opening());
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) throw std::runtime_error("无法创建压缩缓冲区");
    // Takes a second reference, because closing the archive gives up its own. Without it the
    // buffer would be gone before the finished bytes are read; the guard releases ours on every
    // way out.
    zip_source_keep(buffer);
    std::unique_ptr<zip_source_t, ZipSourceFree> guard(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // Released before the costly part, so that threads compress side by side.
    lock.unlock();
    if (!archive) throw std::runtime_error("无法创建压缩文件");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto& [name, data] = parts[i];
        zip_t* from = i < cached.size() ? cached[i] : nullptr;
        // Entry 0 is the only one in an archive made by archive_of. Start 0 with length -1 takes
        // it whole, which lets libzip pass the compressed bytes on as they are.
        zip_source_t* s = from ? zip_source_zip(archive, from, 0, 0, 0, -1)
                               : zip_source_buffer(archive, data.data(), data.size(), 0);
        const zip_int64_t added = s ? zip_file_add(archive, name.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
        // The archive owns the source once it has been added; until then it must be freed here.
        if (added < 0) {
            if (s) zip_source_free(s);
            zip_discard(archive);
            throw std::runtime_error("无法写入压缩文件");
        }
        // The fastest level: libzip's default, the highest, took a quarter of a batch's time to
        // make a document's own small parts a few per cent smaller.
        if (!from) zip_set_file_compression(archive, static_cast<zip_uint64_t>(added), ZIP_CM_DEFLATE, 1);
    }
    // The parts are read and compressed in this call. If it fails the archive stays open and has
    // to be discarded; if it succeeds the pointer is no longer valid.
    if (zip_close(archive) < 0) {
        zip_discard(archive);
        throw std::runtime_error("无法完成压缩文件");
    }
    std::string bytes;
    if (zip_source_open(buffer) < 0) throw std::runtime_error("无法读取压缩缓冲区");
    // The length is found by going to the end, then the reading starts again from the beginning.
    zip_source_seek(buffer, 0, SEEK_END);
    zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    if (size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        zip_int64_t got = zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(size));
        // A short read is turned into an empty result, and so into the error below; a finished
        // archive is never empty.
        if (got != size) bytes.clear();
    }
    zip_source_close(buffer);
    if (bytes.empty()) throw std::runtime_error("无法读取压缩缓冲区");
    return bytes;
}

}  // namespace

// Rounds to the nearest twip: 2.54 cm is 1440.
int cm_to_twips(double cm) {
    return static_cast<int>(std::lround(cm * 1440.0 / 2.54));
}

int text_block_twips() {
    return kTextBlock;
}

// The reference lets a caller go on to set what has no parameter here, such as the picture of a
// run added with empty text.
Run& Paragraph::add_run(std::string text, RunFormat format) {
    Run& run = runs.emplace_back();
    run.text = std::move(text);
    run.format = std::move(format);
    return run;
}

// Makes one empty cell per grid column, so the grid must be in place before the first row.
Row& Table::add_row() {
    rows.emplace_back();
    rows.back().cells.resize(grid_twips.size());
    return rows.back();
}

// An empty style writes no style element, and the paragraph then takes the default, Normal.
Paragraph& Document::add_paragraph(std::string style) {
    Paragraph p;
    p.style = std::move(style);
    blocks_.emplace_back(std::move(p));
    return std::get<Paragraph>(blocks_.back());
}

Paragraph& Document::add_heading(const std::string& text, int level) {
    // Level 0 or less is the title, 1 the first heading, and 2 or more share the second.
    const char* style = level <= 0 ? kTitle : level == 1 ? kHeading1 : kHeading2;
    Paragraph& p = add_paragraph(style);
    p.add_run(text);
    return p;
}

// The index returned is what a PictureRef holds. The part name and the relationship id count from
// 1, so picture 0 is media/image1.png under rIdPicture1.
std::size_t Document::add_picture(std::string png) {
    pictures_.push_back(std::move(png));
    return pictures_.size() - 1;
}

// Shares the text block equally between the columns: two get 4819 twips each. Three get 3212 each
// and lose 2 twips to the division, which the table's full width makes up for. With no columns the
// grid stays empty and write_table writes nothing.
Table& Document::add_table(int rows, int cols, std::string style) {
    Table t;
    t.style = std::move(style);
    if (cols > 0) t.grid_twips.assign(static_cast<std::size_t>(cols), kTextBlock / cols);
    blocks_.emplace_back(std::move(t));
    Table& table = std::get<Table>(blocks_.back());
    for (int i = 0; i < rows; ++i) table.add_row();
    return table;
}

// Builds all parts anew on each call and leaves the document as it is. The cache is optional; it
// is changed here without a lock, so threads working at once each need their own.
std::string Document::to_bytes(PartCache* cache) const {
    std::vector<std::array<std::string, 3>> doc_rels{
        {"rIdStyles", std::string(kOfficeRel) + "styles", "styles.xml"},
        {"rIdSettings", std::string(kOfficeRel) + "settings", "settings.xml"},
        {"rIdFontTable", std::string(kOfficeRel) + "fontTable", "fontTable.xml"},
    };
    // The id and file name must match those in document_part and content_types, and the part added
    // further down.
    if (header)
        doc_rels.push_back({"rIdHeader1", std::string(kOfficeRel) + "header", "header1.xml"});
    if (footer)
        doc_rels.push_back({"rIdFooter1", std::string(kOfficeRel) + "footer", "footer1.xml"});
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

    std::vector<std::pair<std::string, std::string>> parts;
    // The picture relationships must be in the list before it is written out as
    // word/_rels/document.xml.rels below.
    for (std::size_t i = 0; i < pictures_.size(); ++i)
        doc_rels.push_back({picture_rel(i), std::string(kOfficeRel) + "image",
                            "media/image" + std::to_string(i + 1) + ".png"});
    parts.emplace_back("[Content_Types].xml",
                       content_types(header.has_value(), footer.has_value(), !pictures_.empty()));
    // Readers start from these package relationships to find the main document and the two
    // property parts.
    parts.emplace_back(
        "_rels/.rels",
        relationships({
            {"rId1", std::string(kOfficeRel) + "officeDocument", "word/document.xml"},
            {"rId2",
             "http://schemas.openxmlformats.org/package/2006/relationships/"
             "metadata/core-properties",
             "docProps/core.xml"},
            {"rId3", std::string(kOfficeRel) + "extended-properties", "docProps/app.xml"},
        }));
    parts.emplace_back("docProps/core.xml", core_properties(*this));
    parts.emplace_back("docProps/app.xml", app_properties(*this));
    parts.emplace_back("word/document.xml", document_part(*this));
    parts.emplace_back("word/_rels/document.xml.rels", relationships(doc_rels));
    // The next three parts are constants, the same in every document, so with a cache they are
    // compressed once and then copied.
    parts.emplace_back("word/styles.xml", decl + kStyles);
    parts.emplace_back("word/settings.xml", decl + kSettings);
    parts.emplace_back("word/fontTable.xml", decl + kFontTable);
    if (header) parts.emplace_back("word/header1.xml", header_footer_part("w:hdr", *header));
    if (footer) parts.emplace_back("word/footer1.xml", header_footer_part("w:ftr", *footer));
    for (std::size_t i = 0; i < pictures_.size(); ++i)
        parts.emplace_back("word/media/image" + std::to_string(i + 1) + ".png", pictures_[i]);
    // Null throughout when there is no cache, so zip_parts compresses every part.
    std::vector<zip_t*> cached(parts.size(), nullptr);
    for (std::size_t i = 0; cache && i < parts.size(); ++i) {
        auto& [name, data] = parts[i];
        // Kept under the part's name; a name met for the first time gets an empty entry.
        auto& kept = cache->parts_[name];
        if (!kept) kept = std::make_unique<PartCache::Last>();
        PartCache::Last& last = *kept;
        // The first document stores the text, the second with the same text makes the archive and
        // uses it, and later ones only copy from it. A changed text drops the archive and starts
        // over.
        if (last.data != data) {
            // A part that differs from document to document is only compared, never kept zipped.
            last.data = data;
            last.archive.reset();
        } else if (!last.archive) {
            last.archive = archive_of(name, last);
        }
        // Still null for a part that is new or changed, or whose archive could not be opened;
        // zip_parts then compresses it from its text.
        cached[i] = last.archive.get();
    }
    return zip_parts(parts, cached);
}

}  // namespace sendrilo::docx

/*
 * Writes a one-sheet .xlsx archive straight to disk while the caller hands over rows, so the sheet
 * is never held whole in memory. The constructor writes the fixed parts and leaves the sheet entry
 * open; then each row goes through begin_row, the cell calls and end_row into State::block. Full
 * blocks are compressed and checked by deflate_block, on worker threads when there are cores for
 * it, and State::take appends the results in sheet order. finish closes the sheet, writes the
 * shared strings and the central directory, and compares the cells written with the cells read
 * back before the file is committed.
 */
#include "documents/streamed_workbook.h"

#include <libxml/parser.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <deque>
#include <future>
#include <unordered_map>

#include "core/model/cores.h"
#include "core/model/number_text.h"
#include "documents/table_cells.h"
#include "documents/workbook_file.h"

namespace sendrilo {

namespace {

// The sheet is compressed in blocks of this size, each on its own (no dictionary across
// blocks), ended by a sync flush so that the blocks joined are one deflate stream.
constexpr std::size_t kBlock = std::size_t{1} << 20;
// Sizes and offsets in a plain ZIP take 32 bits, and this top value is reserved there to say that
// the real one is in a ZIP64 record. The tests therefore use >=, refusing the value itself too.
constexpr std::uint32_t kNoZip64 = 0xFFFFFFFFu;

// Low byte first, as ZIP wants whatever the machine's own order: 0x0800 becomes the bytes 00 08.
// Bits above the sixteenth are dropped, so the caller must pass a value that fits.
void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// What one block's compression hands back to the writing thread. The checksum and the uncompressed
// size travel with the bytes because State::take needs both to join the block to those before it.
struct Deflated {
    std::string bytes;
    std::uint32_t crc = 0;
    std::size_t size = 0;  // uncompressed
    bool ok = true;
    // A block of whole rows, read as XML on the same thread (see State::rows_block).
    bool rows_complete = true;
    // Stays 0 for a block that holds no rows, so adding it up over all blocks is harmless.
    std::size_t cells = 0;
};

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A run of whole <row> elements read as the content of <sheetData>, as it stands in the sheet.
void read_rows(const std::string& in, Deflated& d) {
    // A run of rows has no root element and is no document by itself. Wrapping it in a sheetData
    // element with the main namespace makes it one, which works only if the block neither starts
    // nor ends inside a row.
    XmlPartCheck check;
    check.feed(std::string("<sheetData xmlns=\"") + kMain + "\">");
    check.feed(in);
    check.feed("</sheetData>");
    d.rows_complete = check.complete();
    d.cells = check.cells();
}

// Touches nothing but its arguments and its result, so several blocks can run at once. `last` must
// be true for exactly the final block of an entry: it sets the end mark of the deflate stream,
// after which a reader expects no more data.
Deflated deflate_block(const std::string& in, bool last, bool rows) {
    Deflated d;
    if (rows) read_rows(in, d);
    d.size = in.size();
    d.crc = static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(in.data()), in.size()));
    z_stream z{};
    // Negative window bits ask zlib for raw deflate data without its own header and checksum; a
    // ZIP entry holds the raw form and keeps its CRC in the entry header.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        d.ok = false;
        return d;
    }
    // deflateBound reckons with a single finishing call. The extra bytes leave room for the empty
    // block that a sync flush adds, so one call to deflate is enough.
    d.bytes.resize(deflateBound(&z, in.size()) + 64);
    // zlib's input pointer is not const by default, but deflate only reads through it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(d.bytes.data());
    z.avail_out = static_cast<uInt>(d.bytes.size());
    const int r = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    // Output space must be left over: after a flush, a full buffer could mean that more bytes are
    // waiting, and the block would be cut short. Finishing reports Z_STREAM_END, a sync flush
    // Z_OK.
    d.ok = (last ? r == Z_STREAM_END : r == Z_OK) && z.avail_in == 0 && z.avail_out > 0;
    d.bytes.resize(z.total_out);
    deflateEnd(&z);
    return d;
}

// Escapes a text for an XML text node; a carriage return as a reference, since a reader
// would otherwise make it a line feed.
void append_escaped(std::string& out, std::string_view s) {
    // Copies whole runs between special characters instead of single ones; `from` is where the run
    // not yet copied begins. For "a<b" the match at 1 appends "a" and "&lt;" and sets from to 2,
    // and the append after the loop adds "b".
    std::size_t from = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char* with = nullptr;
        switch (s[i]) {
            case '&': with = "&amp;"; break;
            case '<': with = "&lt;"; break;
            case '>': with = "&gt;"; break;
            case '"': with = "&quot;"; break;
            case '\r': with = "&#13;"; break;
            // Goes on with the for loop, not just out of the switch, so an ordinary character
            // stays part of the current run.
            default: continue;
        }
        out.append(s, from, i - from);
        out += with;
        from = i + 1;
    }
    out.append(s, from, s.size() - from);
}

// Readers may trim white space at the ends of a text element unless it is marked
// xml:space="preserve". Blanks inside the text need no mark, and an empty text has no ends to look
// at.
bool needs_preserve(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    return !s.empty() && (blank(s.front()) || blank(s.back()));
}

void append_text_element(std::string& out, std::string_view s) {
    out += needs_preserve(s) ? "<t xml:space=\"preserve\">" : "<t>";
    append_escaped(out, s);
    out += "</t>";
}

// Both numbers come 0-based, while sheet rows count from 1: row 0 is written as 1.
void append_cell_ref(std::string& out, std::size_t col, std::size_t row) {
    out += column_letters(col);
    append_number_text(out, static_cast<unsigned long long>(row + 1));
}

constexpr const char* kSheetPart = "xl/worksheets/sheet1.xml";
constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kRelations =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

}  // namespace

// Everything behind the public class. One archive entry is open at a time, entries.back(), and
// only the caller's thread changes these members; workers get their own copy of a block and answer
// through a future.
struct StreamedWorkbook::State {
    State(const std::filesystem::path& f)
        : file(f),
          folder(f.parent_path().empty() ? std::filesystem::path(".") : f.parent_path()),
          use(folder),
          out(f) {}

    // What the central directory must repeat about an entry. `offset` is where its local header
    // starts, which is also what end_entry uses to find the fields to fill in.
    struct Entry {
        std::string name;
        std::uint64_t offset = 0, compressed = 0, size = 0;
        std::uint32_t crc = 0;
    };

    std::filesystem::path file, folder;
    OutputFolderUse use;  // before out: what a killed run left goes before ours is made
    AtomicFile out;
    // Advances only when the file accepts a write; entry offsets and the start of the central
    // directory are taken from it.
    std::uint64_t at = 0;  // bytes written to the archive
    // Once set, these flags stay set. Writing carries on after too_large or broken, and finish
    // turns them into a failure before anything is committed.
    bool too_large = false, broken = false, done = false;
    std::vector<Entry> entries;

    // The entry being written.
    std::string block;
    // Oldest block first. Results are taken from the front only, whichever worker ends first,
    // because the compressed bytes and the checksum depend on the order.
    std::deque<std::future<Deflated>> pending;
    // The most blocks that may be waiting or compressing at once, which also bounds the memory
    // they take.
    std::size_t in_flight = 2;

    // The sheet.
    std::string sheet_name;
    std::size_t rows = 0, columns = 0, row = 0, cells = 0, replaced = 0;
    std::vector<std::string> header;  // row 0's texts, naming the columns in the note
    std::string first_replaced;       // where the first replacement is
    std::vector<bool> shared;
    // Text to its index in the shared string table. shared_order and last_shared point at the keys
    // stored here; an unordered_map keeps its elements in place when it grows, so the pointers
    // hold as long as nothing is erased.
    std::unordered_map<std::string, std::uint32_t> shared_index;
    std::vector<const std::string*> shared_order;
    // Counts cells that refer to the table, not distinct texts: three cells with the same place
    // add 3 here and one entry to shared_order.
    std::size_t shared_uses = 0;
    std::vector<std::pair<const std::string*, std::uint32_t>> last_shared;  // per column
    // The sheet's XML is checked in pieces as it is compressed: its head and tail together as
    // a document with no rows (kept here), and each block of whole rows as the content of
    // <sheetData> on the thread that compresses it. Pieces that are complete each make the
    // sheet complete, and their cells add up to the sheet's.
    bool rows_block = false;
    // Kept apart from the rows so that finish can parse it as a small document of its own, with an
    // empty sheetData where the rows belong.
    std::string head_and_tail;
    bool rows_complete = true;
    std::size_t cells_read = 0;

    void write(std::string_view bytes) {
        if (!out.write(bytes)) return;
        at += bytes.size();
    }

    // Writes the local header with zeros for checksum and sizes, which are unknown until the data
    // has been compressed. No other entry may be open, since take and end_entry work on the last
    // one in the list.
    void begin_entry(std::string name) {
        Entry e;
        e.name = std::move(name);
        e.offset = at;
        std::string h;
        put32(h, 0x04034b50);
        put16(h, 20);      // version needed: deflate
        put16(h, 0x0800);  // names in UTF-8
        put16(h, 8);       // deflate
        put16(h, 0);       // 00:00
        put16(h, 0x21);    // 1980-01-01
        put32(h, 0);       // crc and sizes, set when the entry is done
        put32(h, 0);
        put32(h, 0);
        put16(h, static_cast<std::uint32_t>(e.name.size()));
        put16(h, 0);
        h += e.name;
        write(h);
        entries.push_back(std::move(e));
    }

    // Must be called in stream order and on the caller's thread. A failed block only sets a flag,
    // so the blocks after it still pass through here.
    void take(Deflated d) {
        Entry& e = entries.back();
        if (!d.ok) broken = true;
        if (!d.rows_complete) rows_complete = false;
        cells_read += d.cells;
        // Joins two checksums without seeing the data again; the length of the second part is the
        // uncompressed one. An entry starts from 0, the CRC of no data, so the first block's value
        // comes out unchanged.
        e.crc = static_cast<std::uint32_t>(crc32_combine(e.crc, d.crc, static_cast<z_off_t>(d.size)));
        e.size += d.size;
        e.compressed += d.bytes.size();
        write(d.bytes);
    }

    // Hands the current block over and starts a new one. The swap leaves `block` without its
    // buffer, hence the new reserve; it is a little over kBlock because a flush comes only after
    // that size has been reached.
    void flush_block(bool last) {
        std::string full;
        full.swap(block);
        block.reserve(kBlock + 4096);
        // Copied now, since the member changes on this thread while a worker may still be waiting
        // to start.
        const bool rows = rows_block;
        // With one core a worker would gain nothing, so the block is compressed here and `pending`
        // stays empty.
        if (in_flight <= 1) {
            take(deflate_block(full, last, rows));
            return;
        }
        // Makes the caller wait for the oldest block when the workers fall behind. With in_flight
        // at 4, a fifth block starts only after the first has been written out.
        while (pending.size() >= in_flight) {
            take(pending.front().get());
            pending.pop_front();
        }
        pending.push_back(std::async(std::launch::async, [b = std::move(full), last, rows] {
            return deflate_block(b, last, rows);
        }));
    }

    // While rows are being written no flush happens here: the cut could fall inside a row, and
    // read_rows would then find the piece incomplete. end_row does the flushing instead.
    void add(std::string_view bytes) {
        block += bytes;
        if (block.size() >= kBlock && !rows_block) flush_block(false);
    }

    // Flushes even an empty block, because the deflate stream needs its final mark. The queue must
    // be drained before the sizes are looked at, as take is what adds them up.
    void end_entry() {
        flush_block(true);
        while (!pending.empty()) {
            take(pending.front().get());
            pending.pop_front();
        }
        Entry& e = entries.back();
        if (e.offset >= kNoZip64 || e.compressed >= kNoZip64 || e.size >= kNoZip64) {
            too_large = true;
            return;
        }
        std::string sizes;
        put32(sizes, e.crc);
        put32(sizes, static_cast<std::uint32_t>(e.compressed));
        put32(sizes, static_cast<std::uint32_t>(e.size));
        // The CRC field lies 14 bytes into the local header: the 4-byte signature and five 2-byte
        // fields come before it. The three values follow one another there, and pwrite leaves the
        // file position alone, so the next entry continues at the end.
        if (out.ok() && ::pwrite(out.fd(), sizes.data(), sizes.size(),
                                 static_cast<off_t>(e.offset + 14)) !=
                            static_cast<ssize_t>(sizes.size()))
            out.fail(errno);
    }

    void whole_entry(std::string name, const std::string& text) {
        begin_entry(std::move(name));
        add(text);
        end_entry();
    }

    // Lists the entries again with their final sizes, then adds the record that ends the archive.
    // It can run only after the last end_entry, since it copies the checksums and sizes gathered
    // there.
    void central_directory() {
        const std::uint64_t start = at;
        std::string cd;
        for (const Entry& e : entries) {
            put32(cd, 0x02014b50);
            put16(cd, 20);
            put16(cd, 20);
            put16(cd, 0x0800);
            put16(cd, 8);
            put16(cd, 0);
            put16(cd, 0x21);
            put32(cd, e.crc);
            put32(cd, static_cast<std::uint32_t>(e.compressed));
            put32(cd, static_cast<std::uint32_t>(e.size));
            put16(cd, static_cast<std::uint32_t>(e.name.size()));
            put16(cd, 0);  // extra
            put16(cd, 0);  // comment
            put16(cd, 0);  // disk
            put16(cd, 0);  // internal attributes
            put32(cd, 0);  // external attributes
            put32(cd, static_cast<std::uint32_t>(e.offset));
            cd += e.name;
        }
        // Each entry starts before `start`, so this one test also covers the 32-bit offsets
        // written above.
        if (start + cd.size() >= kNoZip64) {
            too_large = true;
            return;
        }
        // Taken before the end record goes into the same string; that record must give the size of
        // the directory without itself.
        const std::size_t cd_size = cd.size();
        put32(cd, 0x06054b50);
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, static_cast<std::uint32_t>(entries.size()));
        put16(cd, static_cast<std::uint32_t>(entries.size()));
        put32(cd, static_cast<std::uint32_t>(cd_size));
        put32(cd, static_cast<std::uint32_t>(start));
        put16(cd, 0);
        write(cd);
    }

    // Opens a cell and leaves it open: the caller adds the value and the closing tag. A null type
    // leaves the attribute out, which in a sheet means a number. The count made here is what
    // finish compares with the cells read back.
    void cell_start(std::size_t col, const char* type) {
        block += "<c r=\"";
        append_cell_ref(block, col, row);
        block += '"';
        if (type) {
            block += " t=\"";
            block += type;
            block += '"';
        }
        block += '>';
        ++cells;
    }

    // Gives the text's index in the shared table, adding it at first sight. For 甲, 甲, 乙 in one
    // column of a new table: the first 甲 is stored as 0, the second is answered from last_shared
    // without a lookup, and 乙 becomes 1.
    std::uint32_t shared_string(std::size_t col, const std::string& s) {
        // Neighbouring rows mostly share their places: ask the map only when the text changes.
        auto& last = last_shared[col];
        if (last.first && *last.first == s) return last.second;
        auto [it, fresh] = shared_index.try_emplace(s, static_cast<std::uint32_t>(shared_order.size()));
        if (fresh) shared_order.push_back(&it->first);
        last = {&it->first, it->second};
        return it->second;
    }
};

// Writes every small part in full, then the sheet's head, and returns with the sheet entry open
// for rows. Column numbers in `shared_columns` are 0-based, and those past the width are ignored;
// repeated texts in the others are stored once.
StreamedWorkbook::StreamedWorkbook(const std::filesystem::path& file, const std::string& sheet_name,
                                   std::size_t rows, std::size_t columns,
                                   std::vector<std::size_t> shared_columns)
    : s_(std::make_unique<State>(file)) {
    s_->sheet_name = sheet_name;
    s_->rows = rows;
    s_->columns = columns;
    s_->shared.assign(columns, false);
    s_->last_shared.assign(columns, {nullptr, 0});
    for (std::size_t c : shared_columns)
        if (c < columns) s_->shared[c] = true;
    // One core means compression on the caller's thread; more than four are not used, as every
    // further block in flight costs memory.
    s_->in_flight = std::clamp<unsigned>(usable_cores(), 1, 4);
    s_->block.reserve(kBlock + 4096);
    if (!s_->out.ok()) return;

    // The name goes into an attribute in double quotes, so a quote in it must be escaped as well.
    std::string sheet_escaped;
    append_escaped(sheet_escaped, sheet_name);
    s_->whole_entry(
        "[Content_Types].xml",
        std::string(kXmlHead) +
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
            "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
            "<Override PartName=\"/xl/styles.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
            "<Override PartName=\"/xl/sharedStrings.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
            "</Types>");
    s_->whole_entry("_rels/.rels",
                    std::string(kXmlHead) +
                        "<Relationships "
                        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\"" +
                        kRelations + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                                     "</Relationships>");
    s_->whole_entry("xl/workbook.xml",
                    std::string(kXmlHead) + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" +
                        kRelations + "\"><bookViews><workbookView/></bookViews><sheets><sheet name=\"" +
                        sheet_escaped + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    s_->whole_entry("xl/_rels/workbook.xml.rels",
                    std::string(kXmlHead) +
                        "<Relationships "
                        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\"" + kRelations +
                        "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                        "<Relationship Id=\"rId2\" Type=\"" + kRelations +
                        "/styles\" Target=\"styles.xml\"/>"
                        "<Relationship Id=\"rId3\" Type=\"" + kRelations +
                        "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
    s_->whole_entry(
        "xl/styles.xml",
        std::string(kXmlHead) + "<styleSheet xmlns=\"" + kMain +
            "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family "
            "val=\"2\"/></font></fonts><fills count=\"2\"><fill><patternFill "
            "patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
            "</fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/>"
            "</border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
            "fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" "
            "fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles "
            "count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
            "</styleSheet>");

    xmlInitParser();  // before any thread parses
    s_->begin_entry(kSheetPart);
    std::string head = std::string(kXmlHead) + "<worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" +
                       kRelations + "\">";
    // The range is inclusive, so 3 rows by 2 columns give A1:B3. With either count at 0 there is
    // no last cell, and subtracting 1 would wrap round to a huge number.
    if (rows > 0 && columns > 0) {
        head += "<dimension ref=\"A1:";
        append_cell_ref(head, columns - 1, rows - 1);
        head += "\"/>";
    }
    head += "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
            "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData>";
    // The order matters: the head is flushed as a block of its own while rows_block is still
    // false, so the first block checked as rows begins with a row element.
    s_->add(head);
    s_->head_and_tail = head;
    s_->flush_block(false);
    s_->rows_block = true;
}

StreamedWorkbook::~StreamedWorkbook() { abandon(); }

// Writes to the block directly, not through State::add. Every begin_row needs its end_row, or the
// block would fail the check as whole rows.
void StreamedWorkbook::begin_row() {
    s_->block += "<row r=\"";
    append_number_text(s_->block, static_cast<unsigned long long>(s_->row + 1));
    s_->block += "\">";
}

// The one place where a block of rows is cut off while rows come in, so a block holds whole rows
// and may run over kBlock by part of a row.
void StreamedWorkbook::end_row() {
    s_->block += "</row>";
    ++s_->row;
    if (s_->block.size() >= kBlock) s_->flush_block(false);
}

// An empty text makes no cell at all, and neither does a column past the width. Cells are written
// in the order of the calls and are not sorted, so a row must be filled from left to right.
void StreamedWorkbook::text(std::size_t col, const std::string& s) {
    if (s.empty() || col >= s_->columns) return;
    bool replaced = false;
    const std::string cell = workbook_text(s, &replaced);
    // Keeps the text as stored in the sheet, so the note names a column by what the user will find
    // there. The list grows as needed, and skipped columns stay empty.
    if (s_->row == 0) {
        s_->header.resize(std::max(s_->header.size(), col + 1));
        s_->header[col] = cell;
    }
    // The old count is tested, so only the first replacement records its place, while the counter
    // goes on for every cell concerned. In row 0 no column name is passed, as the cell is itself
    // the heading.
    if (replaced && s_->replaced++ == 0)
        s_->first_replaced = cell_place(s_->sheet_name, s_->row, col,
                                        s_->row > 0 && col < s_->header.size() ? s_->header[col] : "");
    // Headings stay inline even in a shared column, so the string table holds only texts from the
    // rows below.
    if (s_->shared[col] && s_->row > 0) {
        const std::uint32_t index = s_->shared_string(col, cell);
        ++s_->shared_uses;
        s_->cell_start(col, "s");
        s_->block += "<v>";
        append_number_text(s_->block, static_cast<unsigned long long>(index));
        s_->block += "</v></c>";
        return;
    }
    s_->cell_start(col, "inlineStr");
    s_->block += "<is>";
    append_text_element(s_->block, cell);
    s_->block += "</is></c>";
}

// A sheet has no number for NaN or infinity, so such a value leaves the cell empty.
void StreamedWorkbook::number(std::size_t col, double v) {
    if (!std::isfinite(v) || col >= s_->columns) return;
    s_->cell_start(col, nullptr);
    s_->block += "<v>";
    append_number_text(s_->block, v);
    s_->block += "</v></c>";
}

void StreamedWorkbook::boolean(std::size_t col, bool v) {
    if (col >= s_->columns) return;
    s_->cell_start(col, "b");
    s_->block += v ? "<v>1</v></c>" : "<v>0</v></c>";
}

std::size_t StreamedWorkbook::cells() const { return s_->cells; }
std::size_t StreamedWorkbook::replaced_texts() const { return s_->replaced; }

// Closes the writer without committing, and can be called again without effect. Setting `done`
// makes a later finish return a failure. The pointer is tested because a moved-from object has no
// state left.
void StreamedWorkbook::abandon() {
    if (!s_ || s_->done) return;
    s_->done = true;
    // Workers still compressing finish before their blocks are dropped.
    for (auto& p : s_->pending) p.wait();
    s_->pending.clear();
}

// Ends the sheet, writes the parts that depend on it, checks the result and only then replaces the
// target. Each failure returns before commit, and it can succeed only once: a second call finds
// `done` set.
SaveResult StreamedWorkbook::finish() {
    State& s = *s_;
    if (s.done) return SaveResult::failure("工作簿已关闭，" + s.file.string() + " 未保存");
    if (!s.out.ok()) {
        abandon();
        return s.out.failure();
    }
    // The remaining rows must leave as a rows block before the flag is cleared; otherwise the
    // closing tags would join them, and the piece could not be read as the content of sheetData.
    if (!s.block.empty()) s.flush_block(false);
    s.rows_block = false;
    const std::string tail =
        "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
        "header=\"0.3\" footer=\"0.3\"/></worksheet>";
    s.head_and_tail += tail;
    s.add(tail);
    s.end_entry();
    XmlPartCheck outer;
    outer.feed(s.head_and_tail);
    // Head with tail must be a complete document and every block of rows complete by itself; only
    // together do they show that the whole sheet is.
    const bool sheet_complete = outer.complete() && s.rows_complete;
    const std::size_t cells_read = s.cells_read + outer.cells();

    std::string strings = std::string(kXmlHead) + "<sst xmlns=\"" + kMain + "\" count=\"";
    append_number_text(strings, static_cast<unsigned long long>(s.shared_uses));
    strings += "\" uniqueCount=\"";
    append_number_text(strings, static_cast<unsigned long long>(s.shared_order.size()));
    strings += "\">";
    // Comes after the sheet because the table keeps growing until the last row. It is written even
    // with no shared text, since the relationships and content types already name this part.
    s.begin_entry("xl/sharedStrings.xml");
    // The order of the list is the index the cells refer to, so it must not be sorted or thinned
    // out.
    for (const std::string* t : s.shared_order) {
        strings += "<si>";
        append_text_element(strings, *t);
        strings += "</si>";
        // Passed on in pieces, so that a long table is not built up a second time as one string.
        if (strings.size() >= kBlock) {
            s.add(strings);
            strings.clear();
        }
    }
    strings += "</sst>";
    s.add(strings);
    s.end_entry();
    s.central_directory();
    // Set before the checks, so the writer counts as closed whether they pass or fail.
    s.done = true;

    if (s.too_large)
        return SaveResult::failure("工作簿超过 4 GB，无法保存，" + s.file.string() + " 未保存");
    if (s.broken) return SaveResult::failure("压缩工作簿时出错，" + s.file.string() + " 未保存");
    if (!s.out.ok()) return s.out.failure();
    // The finished file is read back from the temporary file before it replaces the old one.
    if (!sheet_complete) return SaveResult::failure("写入工作簿时出错（“" + std::string(kSheetPart) + "”不完整），" + s.file.string() + " 未保存");
    // Catches cells that were lost although the XML is still well formed, which the completeness
    // test above cannot notice.
    if (cells_read != s.cells)
        return SaveResult::failure("写入工作簿时出错（“" + std::string(kSheetPart) + "”应有 " +
                                   std::to_string(s.cells) + " 个单元格，只写成了 " +
                                   std::to_string(cells_read) + " 个），" +
                                   s.file.string() + " 未保存");
    const std::string damage = workbook_damage(s.out.temp_path(), {s.cells}, {kSheetPart});
    if (!damage.empty())
        return SaveResult::failure("写入工作簿时出错（" + damage + "），" + s.file.string() +
                                   " 未保存");
    // The only step that puts the new workbook in place of the old. The note on replaced texts is
    // added only if it succeeds, so a failure keeps its own message.
    SaveResult done = s.out.commit();
    if (done) done.note = replaced_text_note(s.replaced, s.first_replaced);
    return done;
}

}  // namespace sendrilo

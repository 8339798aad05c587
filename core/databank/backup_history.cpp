#include "core/databank/backup_history.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/local_time.h"

namespace sendrilo {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kAlign = 4096;
constexpr std::size_t kLengthBits = 48;
constexpr std::size_t kHeader = 2 + kLengthBits;  // lead byte, '\n', the length in blanks
// Then, in histories written since record counts were kept: '\n' and the count in blanks.
constexpr std::size_t kCountBits = 40;
constexpr std::size_t kCountField = 1 + kCountBits;

std::uint64_t align_up(std::uint64_t n) {
    return (n + kAlign - 1) / kAlign * kAlign;
}

// One top-level member: bytes [start, end) hold "key": value; the value starts at value_start.
struct Member {
    std::string key;
    std::uint64_t slot = 0;  // where the slot header starts (slot layout only)
    std::uint64_t start = 0;
    std::uint64_t value_start = 0;
    std::uint64_t end = 0;
    std::optional<std::uint64_t> records;  // the snapshot's record count, where the header keeps it
};

struct Index {
    enum class Kind {
        missing,     // no file
        slots,       // our slot layout, complete
        slots_torn,  // our slot layout up to `torn_from`, then an append that did not finish
        complete,    // a complete object in some other layout
        torn,        // the end is missing: the members listed are the complete ones
        damaged,     // broken before its end: the members listed come before the damage
        unreadable,  // not a JSON object at all, or the file cannot be read
    } kind = Kind::missing;
    std::vector<Member> members;
    std::uint64_t size = 0;
    std::uint64_t torn_from = 0;  // slots_torn: where the closing brace belongs
    int error_number = 0;
};

class File {
  public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        if (fd >= 0) ::close(fd);
    }
    bool open(const fs::path& path, int flags, mode_t mode = 0644) {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
        return fd >= 0;
    }
    bool read_at(std::uint64_t offset, char* buf, std::size_t n) const {
        while (n > 0) {
            ssize_t got = ::pread(fd, buf, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            buf += got;
            n -= static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
        }
        return true;
    }
    bool write_at(std::uint64_t offset, std::vector<iovec> parts) const {
        std::size_t i = 0;
        while (i < parts.size()) {
            ssize_t n = ::pwritev(fd, parts.data() + i, static_cast<int>(parts.size() - i),
                                  static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            offset += static_cast<std::uint64_t>(n);
            auto left = static_cast<std::size_t>(n);
            while (i < parts.size() && left >= parts[i].iov_len) left -= parts[i++].iov_len;
            if (i < parts.size()) {
                parts[i].iov_base = static_cast<char*>(parts[i].iov_base) + left;
                parts[i].iov_len -= left;
            }
        }
        return true;
    }
    int fd = -1;
};

iovec io(std::string_view s) {
    return {const_cast<char*>(s.data()), s.size()};
}

std::string slot_header(char lead, std::uint64_t length, std::optional<std::uint64_t> records) {
    std::string h;
    h += lead;
    h += '\n';
    for (std::size_t bit = kLengthBits; bit-- > 0;) h += ((length >> bit) & 1) ? '\t' : ' ';
    if (records && *records < (std::uint64_t{1} << kCountBits)) {
        h += '\n';
        for (std::size_t bit = kCountBits; bit-- > 0;) h += ((*records >> bit) & 1) ? '\t' : ' ';
    }
    return h;
}

std::string quoted_key(const std::string& key) {
    std::string out;
    json_dump_string(out, key);
    out += ": ";
    return out;
}

constexpr unsigned kScanFlags = rapidjson::kParseNanAndInfFlag | rapidjson::kParseIterativeFlag |
                                rapidjson::kParseStopWhenDoneFlag;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The JSON string at the start of `text`, decoded, and the length of its JSON text.
std::optional<std::pair<std::string, std::size_t>> leading_string(std::string_view text) {
    struct OnlyString : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, OnlyString> {
        std::string text;
        bool Default() { return false; }
        bool String(const char* s, rapidjson::SizeType len, bool) {
            text.assign(s, len);
            return true;
        }
    } handler;
    if (text.empty() || text[0] != '"') return std::nullopt;
    rapidjson::MemoryStream ms(text.data(), text.size());
    rapidjson::Reader reader;
    if (!reader.Parse<kScanFlags>(ms, handler)) return std::nullopt;
    return std::pair{std::move(handler.text), ms.Tell()};
}

// How far the slot headers lead: through the whole file, through complete slots and then
// something else (maybe an append cut short), or not at all.
enum class SlotWalk { complete, stopped, other };

// Walks the slot headers. Stopped: `out` holds the complete slots, `stop` where the last ends.
SlotWalk walk_slots(const File& f, std::uint64_t size, std::vector<Member>& out,
                    std::uint64_t& stop) {
    auto stopped = [&] {
        if (out.empty()) return SlotWalk::other;
        stop = out.back().end;
        return SlotWalk::stopped;
    };
    std::uint64_t pos = 0;
    char head[kHeader + kCountField];
    std::string probe;
    for (std::size_t count = 0; count < 100000; ++count) {
        if (pos + kHeader >= size) return stopped();
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof head, size - pos));
        if (!f.read_at(pos, head, n)) return stopped();
        // A leading ',' is what a cut interrupted before its last write leaves.
        bool lead_ok = head[0] == ',' || (count == 0 && head[0] == '{');
        if (!lead_ok) return stopped();
        if (head[1] != '\n') return stopped();
        std::uint64_t length = 0;
        for (std::size_t i = 2; i < kHeader; ++i) {
            if (head[i] != ' ' && head[i] != '\t') return stopped();
            length = (length << 1) | (head[i] == '\t' ? 1u : 0u);
        }
        Member m;
        m.slot = pos;
        m.start = pos + kHeader;
        if (n == sizeof head && head[kHeader] == '\n') {
            std::uint64_t records = 0;
            for (std::size_t i = kHeader + 1; i < sizeof head; ++i) {
                if (head[i] != ' ' && head[i] != '\t') return stopped();
                records = (records << 1) | (head[i] == '\t' ? 1u : 0u);
            }
            m.records = records;
            m.start += kCountField;
        }
        m.end = m.start + length;
        if (length < 4 || m.end >= size) return stopped();
        probe.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, 512)));
        if (!f.read_at(m.start, probe.data(), probe.size())) return stopped();
        auto key = leading_string(probe);
        if (!key) return stopped();
        std::size_t after = key->second;
        if (after + 1 >= probe.size() || probe[after] != ':' || probe[after + 1] != ' ')
            return stopped();
        m.key = std::move(key->first);
        m.value_start = m.start + after + 2;
        char tail[2];
        if (!f.read_at(m.end - 1, tail, 2)) return stopped();
        std::uint64_t end = m.end;
        out.push_back(std::move(m));
        if (end + 1 == size && tail[1] == '}') return SlotWalk::complete;
        if (end + 1 == size || (tail[1] != ' ' && tail[1] != ',')) return stopped();
        pos = align_up(end);
    }
    return SlotWalk::other;
}

// The file as a RapidJSON input stream, read in large chunks with a '\0' after the last byte
// read. It notes where the first byte other than white space, ',' and ':' is taken after arm():
// the start of the next key or value, which the parser's events do not give.
class ChunkStream {
  public:
    using Ch = char;
    ChunkStream(const File& f, std::uint64_t size, std::uint64_t from = 0)
        : f_(f), size_(size), buf_((1 << 20) + 1), base_(from) {
        cur_ = end_ = buf_.data();
        refill();
    }

    char Peek() const { return *cur_; }
    char Take() {
        char c = *cur_;
        if (cur_ == end_) return c;
        if (armed_) note();
        if (++cur_ == end_) refill();
        return c;
    }
    std::size_t Tell() const { return static_cast<std::size_t>(base_ + (cur_ - buf_.data())); }
    // Decoded strings are counted, not kept: the parser is told to parse in place so that it
    // does not copy every string it skips.
    char* PutBegin() {
        put_ = 0;
        return cur_;
    }
    void Put(char) { ++put_; }
    void Flush() {}
    std::size_t PutEnd(char*) const { return put_; }

    void arm(std::uint64_t from = 0) {
        armed_ = true;
        from_ = from;
    }
    std::uint64_t mark() const { return mark_; }
    // Makes the next byte read as `c` (the file is not changed).
    void replace_next(char c) {
        if (cur_ != end_) *cur_ = c;
    }
    // Every byte has been taken.
    bool at_end() const { return cur_ == end_; }
    int error_number() const { return error_number_; }

  private:
    [[gnu::noinline]] void note() {
        char c = *cur_;
        if (!is_blank(c) && c != ',' && c != ':' && Tell() >= from_) {
            mark_ = Tell();
            armed_ = false;
        }
    }
    [[gnu::noinline]] void refill() {
        base_ += static_cast<std::uint64_t>(end_ - buf_.data());
        std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(buf_.size() - 1, size_ - base_));
        if (n > 0 && !f_.read_at(base_, buf_.data(), n)) {
            error_number_ = errno ? errno : EIO;
            n = 0;
        }
        cur_ = buf_.data();
        end_ = cur_ + n;
        *end_ = '\0';
    }
    const File& f_;
    std::uint64_t size_;
    std::vector<char> buf_;
    std::uint64_t base_ = 0;
    char* cur_;
    char* end_;
    int error_number_ = 0;
    std::size_t put_ = 0;
    bool armed_ = false;
    std::uint64_t from_ = 0;
    std::uint64_t mark_ = 0;
};

// Lists the top-level members with their byte ranges while the parser skips over the values.
// The iterative parser reports an object or array before it takes its opening bracket and its
// end before it takes the closing one.
class MemberLister : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, MemberLister> {
  public:
    MemberLister(const File& f, ChunkStream& s, std::uint64_t size, std::vector<Member>& out)
        : f_(f), s_(s), size_(size), out_(out) {}

    bool Null() { return scalar(true); }
    bool Bool(bool) { return scalar(true); }
    bool Int(int) { return scalar(true); }
    bool Uint(unsigned) { return scalar(true); }
    bool Int64(std::int64_t) { return scalar(true); }
    bool Uint64(std::uint64_t) { return scalar(true); }
    bool Double(double) { return scalar(true); }
    bool String(const char*, rapidjson::SizeType, bool) { return scalar(false); }
    bool StartObject() { return open(); }
    bool StartArray() { return open(); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }
    bool Key(const char*, rapidjson::SizeType, bool) {
        if (depth_ != 1) return true;
        // The parser kept no text: read the key again from the file.
        m_ = Member{};
        m_.start = s_.mark();
        std::string raw(static_cast<std::size_t>(s_.Tell() - m_.start), '\0');
        if (!f_.read_at(m_.start, raw.data(), raw.size())) return false;
        auto key = leading_string(raw);
        if (!key) return false;
        m_.key = std::move(key->first);
        s_.arm();
        return true;
    }

  private:
    bool open() {
        if (++depth_ == 1) s_.arm(s_.Tell() + 1);
        return true;
    }
    bool close() {
        if (--depth_ == 1) member_done(s_.Tell() + 1);
        return true;
    }
    // A number or a word the end of the file stops may be cut short: it counts only with a byte
    // after it.
    bool scalar(bool may_be_cut) {
        if (depth_ == 1 && !(may_be_cut && s_.Tell() >= size_)) member_done(s_.Tell());
        return true;
    }
    void member_done(std::uint64_t end) {
        m_.value_start = s_.mark();
        m_.end = end;
        out_.push_back(m_);
        s_.arm(end);
    }
    const File& f_;
    ChunkStream& s_;
    std::uint64_t size_;
    std::vector<Member>& out_;
    int depth_ = 0;
    Member m_;
};

// Reads the file (from `from`) member by member in one pass without building the values.
void scan(const File& f, std::uint64_t size, Index& ix, std::uint64_t from = 0) {
    ChunkStream s(f, size, from);
    while (is_blank(s.Peek())) s.Take();
    if (from > 0 && s.at_end() && s.error_number() == 0) {
        ix.kind = Index::Kind::torn;  // blanks only
        return;
    }
    // A leading ',' is what an interrupted cut leaves; the rest reads as an object then.
    if (s.Peek() == ',') s.replace_next('{');
    if (s.Peek() != '{') {
        ix.error_number = s.error_number();
        ix.kind = Index::Kind::unreadable;
        return;
    }
    MemberLister lister(f, s, size, ix.members);
    rapidjson::Reader reader;
    rapidjson::ParseResult ok = reader.Parse<kScanFlags | rapidjson::kParseInsituFlag>(s, lister);
    if (s.error_number() != 0) {
        ix.error_number = s.error_number();
        ix.kind = Index::Kind::unreadable;
        return;
    }
    if (!ok) {
        // Running out of bytes is a torn end; anything else is damage where the parser stopped.
        ix.kind = s.at_end() ? Index::Kind::torn : Index::Kind::damaged;
        return;
    }
    while (is_blank(s.Peek())) s.Take();
    // Bytes after the closing brace: keep what came before.
    ix.kind = s.at_end() ? Index::Kind::complete : Index::Kind::torn;
}

Index read_index(const File& f) {
    Index ix;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ix.error_number = errno ? errno : EISDIR;
        ix.kind = Index::Kind::unreadable;
        return ix;
    }
    ix.size = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t stop = 0;
    switch (walk_slots(f, ix.size, ix.members, stop)) {
        case SlotWalk::complete:
            ix.kind = Index::Kind::slots;
            return ix;
        case SlotWalk::stopped: {
            // What follows the complete slots must be an append cut short (a full disk, a
            // kill), holding no complete member; anything else is read as a whole below.
            Index rest;
            scan(f, ix.size, rest, stop);
            if (rest.kind == Index::Kind::torn && rest.members.empty()) {
                ix.kind = Index::Kind::slots_torn;
                ix.torn_from = stop;
                return ix;
            }
            break;
        }
        case SlotWalk::other:
            break;
    }
    ix.members.clear();
    scan(f, ix.size, ix);
    return ix;
}

Index open_index(const fs::path& file, File& f) {
    if (!f.open(file, O_RDONLY)) {
        Index ix;
        ix.error_number = errno;
        ix.kind = errno == ENOENT ? Index::Kind::missing : Index::Kind::unreadable;
        return ix;
    }
    return read_index(f);
}

// Copies [offset, offset + n) of `from` into `to`: at `to_offset`, or at its file position when
// `to_offset` is null. The kernel copies without a detour through our memory where it can.
bool copy_range(int from, std::uint64_t offset, std::uint64_t n, int to,
                std::uint64_t* to_offset = nullptr) {
    auto off = static_cast<loff_t>(offset);
    loff_t out_off = to_offset ? static_cast<loff_t>(*to_offset) : 0;
    while (n > 0) {
        ssize_t got = ::copy_file_range(from, &off, to, to_offset ? &out_off : nullptr, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        n -= static_cast<std::uint64_t>(got);
    }
    std::vector<char> buf(n > 0 ? 1 << 20 : 0);
    while (n > 0) {  // file systems without copy_file_range
        std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n, buf.size()));
        ssize_t got = ::pread(from, buf.data(), chunk, off);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        auto size = static_cast<std::size_t>(got);
        if (to_offset) {
            File out;
            out.fd = to;
            bool ok = out.write_at(static_cast<std::uint64_t>(out_off), {{buf.data(), size}});
            out.fd = -1;
            if (!ok) return false;
        } else if (!write_all(to, buf.data(), size)) {
            return false;
        }
        off += got;
        out_off += got;
        n -= size;
    }
    if (to_offset) *to_offset = static_cast<std::uint64_t>(out_off);
    return true;
}

// One member of a history being written: copied from the old file, or the new snapshot.
struct Entry {
    const Member* old = nullptr;
    std::string_view key_text;  // the new member: "key": then the snapshot
    const Snapshot* snapshot = nullptr;
    std::uint64_t length() const {
        return old ? old->end - old->start : key_text.size() + snapshot->size();
    }
    std::optional<std::uint64_t> records() const { return old ? old->records : snapshot->records; }
};

// Writes the snapshot at `offset`, or at the file position when `offset` is null.
bool put_snapshot(int fd, const Snapshot& s, std::uint64_t* offset) {
    if (s.fd >= 0) return copy_range(s.fd, 0, s.file_size, fd, offset);
    if (!offset) return write_all(fd, s.bytes.data(), s.bytes.size());
    File out;
    out.fd = fd;
    bool ok = out.write_at(*offset, {io(s.bytes)});
    out.fd = -1;
    *offset += s.bytes.size();
    return ok;
}

// Writes a whole new history in the slot layout through a temporary file.
SaveResult rewrite(const fs::path& file, const File* source, const std::vector<Entry>& entries) {
    return write_file_atomic_with(file, [&](int fd) {
        std::uint64_t pos = 0;
        bool ok = true;
        for (std::size_t i = 0; ok && i < entries.size(); ++i) {
            std::string head(i == 0 ? 0 : align_up(pos) - pos, ' ');
            head += slot_header(i == 0 ? '{' : ',', entries[i].length(), entries[i].records());
            ok = write_all(fd, head.data(), head.size());
            if (ok && entries[i].old)
                ok = copy_range(source->fd, entries[i].old->start, entries[i].length(), fd);
            else if (ok)
                ok = write_all(fd, entries[i].key_text.data(), entries[i].key_text.size()) &&
                     put_snapshot(fd, *entries[i].snapshot, nullptr);
            pos += head.size() + entries[i].length();
        }
        return ok && write_all(fd, "}", 1);
    });
}

// Keeps the members, replacing the one under the same timestamp or appending, then drops the
// oldest beyond the limit.
std::vector<Entry> plan(const std::vector<Member>& members, const std::string& key_text,
                        const std::string& timestamp, const Snapshot& snapshot) {
    std::vector<Entry> entries;
    bool replaced = false;
    for (const Member& m : members) {
        if (m.key == timestamp && !replaced) {
            entries.push_back({nullptr, key_text, &snapshot});
            replaced = true;
        } else if (m.key != timestamp) {
            entries.push_back({&m, {}, {}});
        }
    }
    if (!replaced) entries.push_back({nullptr, key_text, &snapshot});
    if (entries.size() > kHistoryLimit)
        entries.erase(entries.begin(),
                      entries.begin() + static_cast<long>(entries.size() - kHistoryLimit));
    return entries;
}

// Ends the history after the member ending at `end`, in place: the byte there is already the
// file's, so no free space is needed.
bool close_at(const File& f, std::uint64_t end) {
    return ::ftruncate(f.fd, static_cast<off_t>(end + 1)) == 0 && f.write_at(end, {io("}")}) &&
           f.write_at(0, {io("{")});
}

// The common case: the file is in the slot layout. Appends in place; drops whole slots off the
// front. False in `done` when the file system cannot cut, so the caller rewrites instead.
SaveResult add_in_place(const fs::path& file, const File& f, std::vector<Member> ms,
                        const std::string& key_text, const std::string& timestamp,
                        const Snapshot& snapshot, bool cut_in_place, bool& done) {
    done = false;
    std::size_t n = ms.size();
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (ms[i].key == timestamp) return {};  // a repeated older timestamp: rewrite
    std::uint64_t length = key_text.size() + snapshot.size();
    auto fail = [&] { return SaveResult::failure(write_failure(file, errno)); };
    if (ms.back().key == timestamp) {
        std::uint64_t at = ms.back().slot;
        std::string head = slot_header(n == 1 ? '{' : ',', length, snapshot.records);
        std::uint64_t pos = at + head.size() + key_text.size();
        if (!f.write_at(at, {io(head), io(key_text)}) || !put_snapshot(f.fd, snapshot, &pos) ||
            !f.write_at(pos, {io("}")}))
            return fail();
        if (::ftruncate(f.fd, static_cast<off_t>(at + head.size() + length + 1)) != 0) return fail();
    } else {
        if (n + 1 > kHistoryLimit) {
            std::size_t drop = n + 1 - kHistoryLimit;
            std::uint64_t cut = ms[drop].slot;
            if (!cut_in_place ||
                ::fallocate(f.fd, FALLOC_FL_COLLAPSE_RANGE, 0, static_cast<off_t>(cut)) != 0)
                return {};
            ms.erase(ms.begin(), ms.begin() + static_cast<long>(drop));
            for (Member& m : ms) {
                m.slot -= cut;
                m.start -= cut;
                m.value_start -= cut;
                m.end -= cut;
            }
        }
        std::uint64_t end = ms.back().end;
        std::string head(align_up(end) - end, ' ');
        head += slot_header(',', length, snapshot.records);
        std::uint64_t pos = end + head.size() + key_text.size();
        if (!f.write_at(end, {io(head), io(key_text)}) || !put_snapshot(f.fd, snapshot, &pos) ||
            !f.write_at(pos, {io("}")})) {
            // A full disk must not leave a torn end: back to the history as it was.
            const int why = errno;
            close_at(f, end);
            errno = why;
            return fail();
        }
    }
    // The first slot's lead byte: '{' again after a cut.
    if (!f.write_at(0, {io("{")})) return fail();
    if (::fdatasync(f.fd) != 0) return fail();
    done = true;
    return {};
}

}  // namespace

namespace {
std::optional<std::size_t> count_records(std::string_view bytes, const std::atomic<bool>* stop);
}  // namespace

SaveResult history_add(const fs::path& file, const std::string& timestamp, std::string_view bytes,
                       const HistoryOptions& options) {
    Snapshot snapshot{bytes, -1, 0, count_records(bytes, nullptr)};
    return history_add(file, timestamp, snapshot, options);
}

SaveResult history_add(const fs::path& file, const std::string& timestamp, const Snapshot& snapshot,
                       const HistoryOptions& options) {
    std::string key_text = quoted_key(timestamp);
    auto rewritten = [&](const File* source, const std::vector<Member>& members) {
        if (options.written) *options.written = HistoryWrite::rewritten;
        return rewrite(file, source, plan(members, key_text, timestamp, snapshot));
    };
    File f;
    if (!f.open(file, O_RDWR)) {
        if (errno != ENOENT) return SaveResult::failure(write_failure(file, errno));
        return rewritten(nullptr, {});
    }
    Index ix = read_index(f);
    switch (ix.kind) {
        case Index::Kind::slots_torn:
            // Cut off where it stands: a rewrite would need room for a second whole history.
            if (!close_at(f, ix.torn_from)) return SaveResult::failure(write_failure(file, errno));
            [[fallthrough]];
        case Index::Kind::slots: {
            bool done = false;
            SaveResult r = add_in_place(file, f, ix.members, key_text, timestamp, snapshot,
                                        options.cut_in_place, done);
            if (done && options.written) *options.written = HistoryWrite::in_place;
            if (!r || done) return r;
            return rewritten(&f, ix.members);
        }
        case Index::Kind::complete:
        case Index::Kind::torn:
            return rewritten(&f, ix.members);
        case Index::Kind::damaged:
        case Index::Kind::unreadable:
        case Index::Kind::missing: {
            // Never overwrite what cannot be read: keep it aside, then carry over what can.
            std::string why;
            auto aside = move_aside(file, "无法读取", &why);
            if (!aside)
                return SaveResult::failure("备份文件 " + file.string() +
                                           " 无法读取，也无法改名保存：" + why);
            if (ix.kind != Index::Kind::damaged || ix.members.empty())
                return rewritten(nullptr, {});
            File old;
            if (!old.open(*aside, O_RDONLY)) return SaveResult::failure(write_failure(file, errno));
            return rewritten(&old, ix.members);
        }
    }
    return {};
}

std::vector<std::string> history_timestamps(const fs::path& file) {
    File f;
    Index ix = open_index(file, f);
    std::vector<std::string> out;
    if (ix.kind == Index::Kind::unreadable || ix.kind == Index::Kind::missing) return out;
    for (const Member& m : ix.members) {
        bool seen = false;
        for (const std::string& k : out) seen = seen || k == m.key;
        if (!seen) out.push_back(m.key);
    }
    return out;
}

std::optional<Json> history_snapshot(const fs::path& file, const std::string& timestamp,
                                     std::string* why) {
    auto fail = [why](std::string reason) -> std::optional<Json> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    File f;
    Index ix = open_index(file, f);
    if (ix.kind == Index::Kind::missing) return fail("还没有备份历史");
    if (ix.kind == Index::Kind::unreadable) return fail("备份历史文件无法读取");
    const Member* found = nullptr;
    for (const Member& m : ix.members)
        if (m.key == timestamp) found = &m;  // a repeated key: the last value counts
    if (!found) return fail("备份历史中没有“" + timestamp + "”");
    std::string bytes(static_cast<std::size_t>(found->end - found->value_start), '\0');
    if (!f.read_at(found->value_start, bytes.data(), bytes.size()))
        return fail("备份“" + timestamp + "”无法读取");
    auto value = json_parse(bytes);
    if (!value) return fail("备份“" + timestamp + "”已损坏");
    return value;
}

namespace {

// Counts the elements of the snapshot's "土壤养分" while the parser skips everything else.
class RecordCounter : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RecordCounter> {
  public:
    explicit RecordCounter(const std::atomic<bool>* stop = nullptr) : stop_(stop) {}
    bool Null() { return value(); }
    bool Bool(bool) { return value(); }
    bool Int(int) { return value(); }
    bool Uint(unsigned) { return value(); }
    bool Int64(std::int64_t) { return value(); }
    bool Uint64(std::uint64_t) { return value(); }
    bool Double(double) { return value(); }
    bool String(const char*, rapidjson::SizeType, bool) { return value(); }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        if (depth_ == 1) records_key_ = std::string_view(s, n) == "土壤养分";
        return true;
    }
    bool StartObject() { return open(); }
    bool StartArray() { return open(); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }
    std::optional<std::size_t> count;

  private:
    bool value() {
        if (depth_ == 2 && in_records_) ++*count;
        // Checked now and then: a window closing does not wait for a whole snapshot.
        return !stop_ || (++events_ & 0xFFFF) != 0 || !stop_->load(std::memory_order_relaxed);
    }
    bool open() {
        value();
        if (depth_ == 1 && records_key_) {
            in_records_ = true;
            count = 0;
        }
        ++depth_;
        return true;
    }
    bool close() {
        if (--depth_ == 1) in_records_ = false;
        return true;
    }
    const std::atomic<bool>* stop_;
    std::uint32_t events_ = 0;
    int depth_ = 0;
    bool records_key_ = false;
    bool in_records_ = false;
};

std::optional<std::size_t> count_records(std::string_view bytes, const std::atomic<bool>* stop) {
    RecordCounter counter(stop);
    rapidjson::MemoryStream in(bytes.data(), bytes.size());
    rapidjson::Reader reader;
    if (!reader.Parse<kScanFlags>(in, counter)) return std::nullopt;
    return counter.count.value_or(0);
}

// The members a list shows: a repeated key only where it stands last (its value counts).
std::vector<const Member*> listed(const Index& ix) {
    std::vector<const Member*> out;
    for (std::size_t i = 0; i < ix.members.size(); ++i) {
        bool later = false;
        for (std::size_t j = i + 1; j < ix.members.size(); ++j)
            later = later || ix.members[j].key == ix.members[i].key;
        if (!later) out.push_back(&ix.members[i]);
    }
    return out;
}

// Reads the member's snapshot and counts its records.
std::optional<std::size_t> read_count(const File& f, const Member& m, const std::atomic<bool>* stop) {
    std::string bytes(static_cast<std::size_t>(m.end - m.value_start), '\0');
    if (!f.read_at(m.value_start, bytes.data(), bytes.size())) return std::nullopt;
    RecordCounter counter(stop);
    rapidjson::InsituStringStream in(bytes.data());
    rapidjson::Reader reader;
    if (!reader.Parse<rapidjson::kParseInsituFlag | kScanFlags>(in, counter)) return std::nullopt;
    return counter.count.value_or(0);
}

}  // namespace

std::vector<HistoryMember> history_members(const fs::path& file) {
    std::vector<HistoryMember> out;
    File f;
    Index ix = open_index(file, f);
    if (ix.kind == Index::Kind::unreadable || ix.kind == Index::Kind::missing) return out;
    for (const Member* m : listed(ix)) {
        HistoryMember h{m->key, std::nullopt, m->records.has_value()};
        if (m->records) h.records = static_cast<std::size_t>(*m->records);
        out.push_back(std::move(h));
    }
    return out;
}

namespace {

std::optional<std::size_t> member_records(const fs::path& file, const std::string& timestamp,
                                          const std::atomic<bool>* stop, bool from_header) {
    File f;
    Index ix = open_index(file, f);
    if (ix.kind == Index::Kind::unreadable || ix.kind == Index::Kind::missing) return std::nullopt;
    const Member* found = nullptr;
    for (const Member* m : listed(ix))
        if (m->key == timestamp) found = m;
    if (!found) return std::nullopt;
    if (from_header && found->records) return static_cast<std::size_t>(*found->records);
    return read_count(f, *found, stop);
}

}  // namespace

std::optional<std::size_t> history_count_records(const fs::path& file, const std::string& timestamp,
                                                 const std::atomic<bool>* stop) {
    return member_records(file, timestamp, stop, true);
}

std::optional<std::size_t> history_read_records(const fs::path& file, const std::string& timestamp,
                                                const std::atomic<bool>* stop) {
    return member_records(file, timestamp, stop, false);
}

void history_read_each(const fs::path& file, const std::vector<std::string>& timestamps,
                       const std::function<void(const std::string&, std::optional<std::size_t>)>& each,
                       const std::atomic<bool>* stop) {
    File f;
    Index ix = open_index(file, f);
    const bool readable = ix.kind != Index::Kind::unreadable && ix.kind != Index::Kind::missing;
    const auto members = readable ? listed(ix) : std::vector<const Member*>{};
    for (const std::string& timestamp : timestamps) {
        if (stop && stop->load()) return;
        const Member* found = nullptr;
        for (const Member* m : members)
            if (m->key == timestamp) found = m;
        std::optional<std::size_t> records = found ? read_count(f, *found, stop) : std::nullopt;
        if (stop && stop->load()) return;
        each(timestamp, records);
    }
}

std::vector<std::pair<std::string, std::optional<std::size_t>>> history_record_counts(
    const fs::path& file) {
    std::vector<std::pair<std::string, std::optional<std::size_t>>> out;
    File f;
    Index ix = open_index(file, f);
    if (ix.kind == Index::Kind::unreadable || ix.kind == Index::Kind::missing) return out;
    for (const Member* m : listed(ix))
        out.emplace_back(m->key, m->records ? std::optional<std::size_t>(*m->records)
                                            : read_count(f, *m, nullptr));
    return out;
}

std::optional<std::tm> backup_time(const std::string& timestamp) {
    std::tm tm{};
    int n = 0;
    if (std::sscanf(timestamp.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon,
                    &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &n) != 6 ||
        tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31)
        return std::nullopt;
    const char next = timestamp[static_cast<std::size_t>(n)];
    if (next != '\0' && next != '.' && next != ' ') return std::nullopt;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return tm;
}

std::string backup_key(const std::string& timestamp, std::string_view note) {
    if (note.empty()) return timestamp;
    return timestamp + " " + std::string(note);
}

std::string backup_note(const std::string& key) {
    if (!backup_time(key)) return "";
    const auto blank = key.find(' ');
    return blank == std::string::npos ? "" : key.substr(blank + 1);
}

std::string backup_timestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    auto us = duration_cast<microseconds>(when.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(us / 1000000);
    long frac = static_cast<long>(us % 1000000);
    if (frac < 0) {
        frac += 1000000;
        --secs;
    }
    std::string out = local_time_text(secs, "%Y-%m-%dT%H:%M:%S");
    if (frac != 0) {
        char f[16];
        std::snprintf(f, sizeof f, ".%06ld", frac);
        out += f;
    }
    return out;
}

}  // namespace sendrilo

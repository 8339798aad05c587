/*
 * Settles which folder holds the user's data, loads the data bank from it into AppState, and later
 * writes bank, history and record position back. Loading falls back from the bank file to the seed
 * file and then to an empty bank, collecting warnings on the way. s.bank_file is the stamp of the
 * file that holds the bank's bytes; with the bank's changed() it decides whether a backup can copy
 * that file or must serialise again. Saves note the bank's state number before writing and hand it
 * back after success. A changed bank that needs a snapshot gets it into the history before its
 * file replaces the old one.
 */
#include "core/databank/startup.h"

#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "core/databank/bank_file.h"
#include "core/databank/file_write.h"
#include "core/databank/version.h"

namespace sendrilo {

namespace fs = std::filesystem;

namespace {

// The errno of opening `path` for reading; 0 when it opens.
int open_for_reading_error(const fs::path& path) {
    // Opens the file for real, so that whatever would stop the later read is found, not just the
    // mode bits.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

const char* const kDataBankFile = "data_bank_施肥.txt";
const char* const kSeedFile = "data_bank_施肥(begin).txt";
const char* const kRecordFile = "当前记录位置备份.txt";
const char* const kHistoryFile = "data_bank_施肥备份.txt";
const char* const kPointerFile = "back_path.txt";
// move_aside puts this into the file name and kept_aside_banks searches for it, so after a change
// files kept aside earlier are no longer found.
const char* const kUnreadableLabel = "无法读取";

// Data bank files that could not be read and were kept aside in `folder`, oldest name first.
std::vector<fs::path> kept_aside_banks(const fs::path& folder) {
    // The start of a name as move_aside builds it; the two must stay in step.
    const std::string prefix =
        fs::path(kDataBankFile).stem().string() + "(" + kUnreadableLabel + "_";
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0 && it->path().extension() == ".txt")
            found.push_back(it->path());
    }
    // The time stamp in the name runs from year to second, so name order is time order and the
    // last entry is the newest.
    std::sort(found.begin(), found.end());
    return found;
}

// True for whatever exists under the name, a folder included.
bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

}  // namespace

// 7 or [7]: a JSON integer, alone or first in an array.
long long record_index_from(const std::string& text) {
    // Text that does not parse, an empty array and a value that is no integer give 0, the first
    // record.
    auto v = json_parse(text);
    if (!v) return 0;
    const Json* n = &*v;
    if (v->is_array()) {
        if (v->empty()) return 0;
        n = &(*v)[0];
    }
    // A larger value would wrap to a negative one: 9223372036854775808 gives 0 instead.
    if (n->is_number_unsigned() && n->get<unsigned long long>() > 9223372036854775807ull) return 0;
    // True for signed and unsigned integers, so -3 comes back as -3, while 7.0 is a float and
    // falls through to 0.
    if (n->is_number_integer()) return n->get<long long>();
    return 0;
}

// start_up passes these names to the sweep of leftover temporaries, which touches no others.
const std::vector<std::string>& data_folder_files() {
    static const std::vector<std::string> names{kDataBankFile, kHistoryFile, kRecordFile};
    return names;
}

// The abbreviation "SDR" gives OV_fold/SDR_dataBank under the home folder.
fs::path app_folder(const fs::path& home, const std::string& app_abbr) {
    return home / "OV_fold" / (app_abbr + "_dataBank");
}

fs::path installed_asset_dir() {
    return SENDRILO_ASSET_DIR;
}

// The working folder wins over the asset folders, and those are tried in their order.
std::optional<fs::path> find_asset(const AppState& state, const std::string& name) {
    std::error_code ec;
    if (fs::is_regular_file(state.working_folder / name, ec)) return state.working_folder / name;
    for (const fs::path& dir : state.asset_dirs)
        if (fs::is_regular_file(dir / name, ec)) return dir / name;
    return std::nullopt;
}

// The order matters: the folder is settled first, then before_loading runs, then leftovers are
// swept, and then the bank is read. Problems become warnings and the program still starts, if need
// be with the seed or an empty bank.
StartupReport start_up(AppState& s, const StartupOptions& o) {
    StartupReport report;
    s.current_crop = "花生";
    s.current_fertilizer_form = "固态肥";
    s.位置 = location_levels();
    s.app_name = s.current_crop + "Sendrilo";
    s.version_number = "V" SENDRILO_VERSION;
    s.app_abbr = "SDR";
    s.home = o.home;
    s.working_folder = o.working_folder;
    s.asset_dirs = o.asset_dirs;

    s.back_path_default = app_folder(s.home, s.app_abbr);
    std::error_code ec;
    fs::create_directories(s.back_path_default, ec);
    // With a data folder given, the default one is not where the bank is kept, so failing to make
    // it is not worth a warning.
    if (ec && !o.data_dir)
        report.warnings.emplace_back("警示", "无法建立数据文件夹 " + s.back_path_default.string() +
                                                 "：" + os_reason(ec.value()) +
                                                 "。本次的修改将无法保存。");

    s.back_path = s.back_path_default;
    if (o.data_dir) {
        s.back_path = *o.data_dir;
        fs::create_directories(s.back_path, ec);
        if (ec)
            report.warnings.emplace_back("警示", "无法建立数据文件夹 " + s.back_path.string() +
                                                     "：" + os_reason(ec.value()) +
                                                     "。本次的修改将无法保存。");
    } else if (auto pointer = read_file(s.back_path_default / kPointerFile)) {
        // Taken as it stands: a trailing line break names another folder.
        fs::path named(*pointer);
        // A remembered folder that is gone, such as an unplugged disk, leaves the default folder
        // in use.
        if (is_folder(named)) s.back_path = named;
    }

    // Called once the folder is known and before the bank is read; s.lock and s.read_only are
    // looked at after it.
    if (o.before_loading) o.before_loading(s.back_path);
    // Only the folder's holder may take what a killed save left: nobody else writes there now.
    if (s.lock) remove_orphaned_temporaries(s.back_path, data_folder_files());

    s.para_name = soil_record_keys();
    s.bank_path = s.back_path / kDataBankFile;
    // When the seed is found nowhere, the path still names a place in the working folder, and the
    // check before reading it fails.
    s.seed_path = find_asset(s, kSeedFile).value_or(s.working_folder / kSeedFile);

    BankContent loaded;
    std::string moved_note;
    std::optional<FileStamp> read_as;  // the data bank file the bank comes from
    // A data bank the program may not open (its permissions) is not damaged: it is neither
    // moved aside nor saved over; this run cannot save.
    const int open_error = is_file(s.bank_path) ? open_for_reading_error(s.bank_path) : 0;
    if (open_error != 0) {
        s.read_only = true;
        s.read_only_reason = "数据库文件 " + s.bank_path.string() + " 无法打开（" +
                             os_reason(open_error) + "），为免覆盖其中的数据，本次不能保存。";
        moved_note = s.read_only_reason + "请检查该文件的权限后重新启动程序。";
    } else if (is_file(s.bank_path)) {
        std::string why;
        const auto before = file_stamp(s.bank_path);
        std::optional<BankContent> bank = read_bank_file(s.bank_path, &why);
        // Unless it was written while being read.
        if (bank && before && before == file_stamp(s.bank_path)) read_as = before;
        // Valid JSON of another shape, such as a filled array, counts as unreadable. An empty
        // value passes and is replaced by the seed further down.
        if (bank && !bank->sections.is_object() && !json_is_empty(bank->sections)) {
            why = "内容不是数据库";
            bank.reset();
        }
        if (bank) {
            loaded = std::move(*bank);
        } else {
            // The stamp may have been set before the content was rejected.
            read_as.reset();
            // Never overwrite a data bank we could not read: keep it aside under a new name.
            std::string move_why;
            // A read-only run must not rename files in the folder, so it just reports the problem.
            if (s.read_only)
                moved_note = "数据库文件 " + s.bank_path.string() + " 无法读取（" + why + "）。";
            else if (auto aside = move_aside(s.bank_path, kUnreadableLabel, &move_why))
                moved_note = "数据库文件 " + s.bank_path.string() + " 无法读取（" + why +
                             "），已改名保存为 " + aside->string() + "。";
            else
                moved_note = "数据库文件 " + s.bank_path.string() + " 无法读取（" + why +
                             "），也无法改名保存（" + move_why + "）。请先备份该文件，再保存数据。";
        }
    }
    // Reached with a missing, empty, unreadable or unopenable bank.
    if (json_is_empty(loaded.sections) && is_file(s.seed_path)) {
        if (auto seed = read_bank_file(s.seed_path); seed && seed->sections.is_object()) {
            loaded = std::move(*seed);
            // The bank no longer matches the data bank file; with the stamp kept, a backup would
            // copy that file in place of the seed's records.
            read_as.reset();
        }
    }
    // Neither file gave an object, so the run starts with an empty bank.
    if (!loaded.sections.is_object()) {
        loaded = BankContent();
        read_as.reset();
    }
    // Said at every start until the user acts: saves a data bank here, or deals with the file
    // kept aside. Until then what is shown is not the user's data.
    if (moved_note.empty() && !is_file(s.bank_path)) {
        // An earlier run moved the bank aside and none has been saved since; the newest such file
        // is named.
        if (auto kept = kept_aside_banks(s.back_path); !kept.empty()) {
            report.bank_unreadable = true;
            moved_note = "数据库文件 " + s.bank_path.string() + " 曾无法读取，已改名保存为 " +
                         kept.back().string() + "。";
        }
    } else if (!moved_note.empty()) {
        report.bank_unreadable = true;
    }
    if (!moved_note.empty())
        report.warnings.emplace_back(
            "警示", moved_note +
                        (json_is_empty(loaded.sections)
                             ? "本次从空数据库开始。"
                             : "本次显示的是初始数据库（演示记录），不是原有的数据。") +
                        (s.read_only || open_error != 0
                             ? ""
                             : "可用“还原数据”取回备份，或修复、移走该文件；保存数据后不再提示。"));
    s.bank.load(std::move(loaded));
    s.bank_file = read_as;

    s.window_state = "normal";
    s.current_record_index = 0;

    s.record_path = s.back_path / kRecordFile;
    // Without the file the index stays 0.
    if (auto text = read_file(s.record_path)) s.current_record_index = record_index_from(*text);
    return report;
}

fs::path history_path(const AppState& s) {
    return s.back_path / kHistoryFile;
}

namespace {

// Serialises the data bank into `out` in pieces: no second copy of a large bank in memory.
bool write_bank(AtomicFile& out, const BankContent& bank) {
    // Pieces of 1 << 20 = 1048576 bytes are asked for. A failed write is remembered in `out`, so
    // callers take the reason from out.failure().
    return out.ok() && bank_dump_chunked(bank, 1 << 20,
                                         [&](std::string_view piece) { return out.write(piece); });
}

// The number of soil records a list of the history shows for a snapshot of `bank`.
std::uint64_t records_in(const BankContent& bank) {
    // The table goes first when there is one; otherwise the records section counts if it is an
    // array or object, and anything else is 0.
    if (bank.records) return bank.records->size();
    auto it = bank.sections.find(kRecordsKey);
    return it != bank.sections.end() && (it->is_array() || it->is_object()) ? it->size() : 0;
}

// Takes the snapshot from the still open temporary file, so it must run after write_bank and
// before commit(), which closes the descriptor.
SaveResult backup_from(AtomicFile& written, const AppState& s, std::string_view note = {}) {
    // The file was written from its start, so the current position is the number of bytes written.
    off_t size = ::lseek(written.fd(), 0, SEEK_CUR);
    if (size < 0) {
        written.fail(errno);
        return written.failure();
    }
    return history_add(history_path(s), backup_key(backup_timestamp(std::chrono::system_clock::now()), note),
                       Snapshot{{}, written.fd(), static_cast<std::uint64_t>(size),
                                records_in(s.bank.content())});
}

std::string read_only_reason(const AppState& s) {
    return s.read_only_reason.empty() ? std::string(kReadOnlyReason) : s.read_only_reason;
}

// Replacing a file changes its inode, and editing it in place moves the change time even when a
// tool sets the modification time back. Times are in nanoseconds: 2 s and 5 ns give 2000000005.
std::optional<FileStamp> stamp_of(const struct stat& st) {
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::uint64_t>(st.st_size),
                     st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec,
                     st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

// The data bank file, open for reading, when it holds exactly the bank: unchanged since this
// run read or wrote it, and the bank unchanged since then.
std::optional<int> bank_file_as_held(const AppState& s) {
    // On success the caller owns the descriptor and must close it.
    if (s.bank.changed() || !s.bank_file) return std::nullopt;
    const int fd = ::open(s.bank_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // The open descriptor is checked, not the path, so the file compared is the one copied even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && stamp_of(st) == s.bank_file) return fd;
    ::close(fd);
    return std::nullopt;
}

}  // namespace

// Two failed calls compare equal, so a caller must also check that there is a stamp.
std::optional<FileStamp> file_stamp(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return stamp_of(st);
}

// Has two ways to get the bytes: copying the data bank file when it still holds exactly this bank,
// or serialising into a scratch file.
SaveResult add_backup(AppState& s, std::string_view note) {
    if (s.read_only) return SaveResult::failure(read_only_reason(s));
    // Read before the work, so that snapshot_taken names the state the snapshot was made from.
    const std::uint64_t state = s.bank.state();
    if (const auto fd = bank_file_as_held(s)) {
        // The file's bytes, copied by the kernel: nothing serialised again.
        const off_t size = ::lseek(*fd, 0, SEEK_END);
        SaveResult r =
            size < 0
                ? SaveResult::failure(write_failure(s.bank_path, errno))
                : history_add(
                      history_path(s),
                      backup_key(backup_timestamp(std::chrono::system_clock::now()), note),
                      Snapshot{
                          {}, *fd, static_cast<std::uint64_t>(size), records_in(s.bank.content())});
        ::close(*fd);
        if (r) s.bank.snapshot_taken(state);
        return r;
    }
    // A scratch copy beside the history, never renamed into place.
    AtomicFile scratch(history_path(s));
    if (!write_bank(scratch, s.bank.content())) return scratch.failure();
    SaveResult r = backup_from(scratch, s, note);
    if (r) s.bank.snapshot_taken(state);
    return r;
}

// The bank counts more than the position: once it is saved, a failed position write becomes a note
// beside a success.
SaveResult save_bank(AppState& s) {
    if (SaveResult saved = save_data_bank(s); !saved) return saved;
    SaveResult saved;
    if (SaveResult position = save_record_position(s); !position)
        saved.note = "数据库已保存，但当前记录位置未能保存：" + position.reason;
    return saved;
}

SaveResult save_record_position(const AppState& s) {
    if (s.read_only) return SaveResult::failure(read_only_reason(s));
    return write_record_position(s.record_path, s.current_record_index);
}

SaveResult write_record_position(const fs::path& file, long long index) {
    // Index 7 is written as "[7]", one of the forms record_index_from reads.
    return write_file_atomic(file, "[" + std::to_string(index) + "]");
}

// Writes nothing and succeeds when the bank is neither changed nor due for a snapshot.
SaveResult save_data_bank(AppState& s) {
    if (s.read_only) return SaveResult::failure(read_only_reason(s));
    const std::uint64_t state = s.bank.state();
    if (s.bank.changed()) {
        // The bank is serialised once: the new data bank file, from which the snapshot is copied
        // before the file replaces the old one.
        AtomicFile bank(s.bank_path);
        if (!write_bank(bank, s.bank.content())) return bank.failure();
        const bool snapshot = s.bank.needs_snapshot();
        if (snapshot) {
            SaveResult r = backup_from(bank, s);
            // The snapshot comes first: without it the data bank is not replaced either.
            if (!r) return SaveResult::failure(r.reason + "，数据库也未保存");
        }
        SaveResult r = bank.commit();
        if (!r) return r;
        s.bank.saved(state);
        // Stamped after the rename, so that the next backup can copy this file instead of
        // serialising the bank.
        s.bank_file = file_stamp(s.bank_path);
        // Told only after the commit: if that fails, neither saved() nor snapshot_taken() is
        // called, although the history already has the snapshot.
        if (snapshot) s.bank.snapshot_taken(state);
    } else if (s.bank.needs_snapshot()) {
        // Saved on the way, but the history has not seen these changes yet.
        if (SaveResult r = add_backup(s); !r) return r;
    }
    return {};
}

SaveResult save_in_other_folder(AppState& s, const fs::path& folder, std::string* note) {
    std::error_code ec;
    if (!is_folder(folder)) return SaveResult::failure("文件夹不存在：" + folder.string());
    // Compares the folders themselves, so a link or another spelling of the same path is caught
    // too.
    if (fs::equivalent(folder, s.back_path, ec))
        return SaveResult::failure("这就是无法保存的数据文件夹，请选择另一个文件夹");
    if (fs::exists(folder / kDataBankFile, ec))
        return SaveResult::failure("文件夹 " + folder.string() +
                                   " 中已有数据库，为免覆盖，请选择一个没有数据库的文件夹");
    // Taken before anything in `s` changes, so a busy folder leaves the state as it was.
    DataFolderLock::Attempt held = DataFolderLock::try_lock(folder, kDesktopProgram);
    if (held.busy)
        return SaveResult::failure("文件夹 " + folder.string() + " 正由另一个程序使用（" +
                                   held.holder + "）");
    // save_bank takes its paths from `s`, so they are switched first and put back if the save
    // fails. read_only_reason is cleared only after success and so still fits the restored state.
    const fs::path old_folder = s.back_path, old_bank = s.bank_path, old_record = s.record_path;
    const bool was_read_only = s.read_only;
    s.back_path = folder;
    s.bank_path = folder / kDataBankFile;
    s.record_path = folder / kRecordFile;
    s.read_only = false;
    // save_data_bank writes the file only for a changed bank, and an unchanged one would leave the
    // new folder without it.
    s.bank.require_save();
    if (SaveResult saved = save_bank(s); !saved) {
        s.back_path = old_folder;
        s.bank_path = old_bank;
        s.record_path = old_record;
        s.read_only = was_read_only;
        return saved;
    }
    // The hold passes to `s` only now that the bank is in the new folder.
    s.lock = std::move(held.lock);
    s.read_only_reason.clear();
    fs::create_directories(s.back_path_default, ec);
    // Written to the default folder, where start_up looks for it, and without a line break, since
    // start_up takes the text as it stands. A failure costs just the automatic choice next time,
    // hence a note and not an error.
    SaveResult pointer = write_file_atomic(s.back_path_default / "back_path.txt", folder.string());
    if (!pointer && note)
        *note = "但下次启动时不会自动使用该文件夹（" + pointer.reason +
                "），届时请在“设置”中用“新路径”选择它。";
    return {};
}

void discard_unsaved(AppState& s) {
    const auto before = file_stamp(s.bank_path);
    if (auto content = read_bank_file(s.bank_path)) {
        s.bank.load(std::move(*content));
        // The stamp is kept only if the file did not change while it was read; otherwise the next
        // backup serialises the bank.
        s.bank_file = before == file_stamp(s.bank_path) ? before : std::nullopt;
    } else {
        // With no readable file to go back to, the present content is loaded again and stays as it
        // is.
        BankContent kept = s.bank.content();
        s.bank.load(std::move(kept));
        s.bank_file.reset();  // the bank is not what the file holds
    }
}

bool autosave_due(const AppState& s) {
    return !s.read_only && s.bank.changed();
}

// Puts path, bytes and state number into one value, so that write_autosave needs nothing from
// AppState.
std::optional<PendingSave> prepare_autosave(const AppState& s) {
    if (!autosave_due(s)) return std::nullopt;
    BankBytes bytes(s);
    // The limit lets one call take as many records as there are; the loop runs until next()
    // reports the end.
    while (!bytes.next(std::numeric_limits<std::size_t>::max())) {
    }
    return bytes.take();
}

// Path and state number are fixed here, before the first piece. `reserve` spares the buffer from
// growing step by step when the size is roughly known.
BankBytes::BankBytes(const AppState& s, std::size_t reserve)
    : writer_(s.bank.content()), save_{s.bank_path, {}, s.bank.state()} {
    save_.bytes.reserve(reserve);
}

// Appends up to `records` more records to the bytes, so a caller can spread the work; true means
// the text is complete and take() may follow.
bool BankBytes::next(std::size_t records) {
    return writer_.next(save_.bytes, records);
}

// Writes content to a path without touching the history, the state number or the stamp.
SaveResult write_data_bank(const fs::path& path, const BankContent& content) {
    AtomicFile file(path);
    if (!write_bank(file, content)) return file.failure();
    return file.commit();
}

SaveResult write_autosave(const PendingSave& save) {
    return write_file_atomic(save.path, save.bytes);
}

std::vector<std::string> backup_timestamps(const AppState& s) {
    return history_timestamps(history_path(s));
}

std::optional<Json> backup_snapshot(const AppState& s, const std::string& timestamp,
                                    std::string* why) {
    auto snapshot = history_snapshot(history_path(s), timestamp, why);
    // A snapshot that parses but is no object could not serve as a bank, so it is refused with a
    // reason.
    if (snapshot && !snapshot->is_object()) {
        if (why) *why = "备份“" + timestamp + "”不是数据库";
        return std::nullopt;
    }
    return snapshot;
}

// On failure the bank stays as it was. On success only the bank in memory changes; the data bank
// file waits for the next save.
bool restore_from_history(AppState& s, const std::string& timestamp, std::string* why) {
    auto snapshot = backup_snapshot(s, timestamp, why);
    if (!snapshot) return false;
    s.bank.restore(std::move(*snapshot));
    return true;
}

SaveResult clear_backups(AppState& s) {
    if (s.read_only) return SaveResult::failure(read_only_reason(s));
    // The history becomes an empty JSON object, replaced atomically, so a failed write leaves the
    // old backups in place.
    return write_file_atomic(history_path(s), "{}");
}

}  // namespace sendrilo

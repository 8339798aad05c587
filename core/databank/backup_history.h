#pragma once
// The backup history file: one JSON object, timestamp -> data bank snapshot, oldest first.
//
// The history reaches a gigabyte at county scale, so it is never parsed or held whole. Each member
// sits in a slot that starts on a 4 KiB boundary:
//
//   '{' or ','  '\n'  48 blanks (tab = 1, space = 0: the member's byte length)  "ts": snapshot
//   spaces up to the next boundary ... and after the last member '}'.
//
// This is plain JSON white space, so any JSON reader still reads the file, while adding a snapshot
// only walks the 61 slot headers, appends in place and drops the oldest by cutting whole blocks
// off the front of the file. Any file that is not in this layout (older histories, a torn end) is
// scanned once member by member and rewritten in it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/databank/file_write.h"
#include "core/model/json_file.h"

namespace sendrilo {

inline constexpr std::size_t kHistoryLimit = 61;

// Local time in ISO form with microseconds; the fraction is left out when it is exactly zero.
std::string backup_timestamp(std::chrono::system_clock::time_point when);

// A snapshot to add: bytes in memory, or the whole of an open file (the data bank just written).
struct Snapshot {
    std::string_view bytes;
    int fd = -1;
    std::uint64_t file_size = 0;
    // Its number of soil records, kept in the slot header so that a list need not read it.
    std::optional<std::uint64_t> records;
    std::uint64_t size() const { return fd >= 0 ? file_size : bytes.size(); }
};

// The key of a snapshot: its timestamp, then a blank and the note that names what it keeps,
// when there is one ("2027-01-03T08:11:42.123456 还原前的数据").
std::string backup_key(const std::string& timestamp, std::string_view note);
// The note of a key; "" when it has none.
std::string backup_note(const std::string& key);

// The clock time a timestamp (or a key with a note) names (local time); nothing for a key of
// another form.
std::optional<std::tm> backup_time(const std::string& timestamp);

// Adds `snapshot` (a data bank in the file form) under `timestamp`, dropping the oldest members
// beyond the limit. A repeated timestamp replaces that member's value in place. A torn end keeps
// the complete members; a file that cannot be read is renamed aside and a new history starts.
// How a change reached the file: written into it where it stands (appended, replaced, the
// oldest cut off the front), or the whole history rewritten.
enum class HistoryWrite { in_place, rewritten };
struct HistoryOptions {
    // False: a change that drops the oldest snapshots rewrites the file, as on file systems
    // that cannot cut blocks off the front of a file.
    bool cut_in_place = true;
    HistoryWrite* written = nullptr;  // receives the way the change was written
};
SaveResult history_add(const std::filesystem::path& file, const std::string& timestamp,
                       const Snapshot& snapshot, const HistoryOptions& options = {});
SaveResult history_add(const std::filesystem::path& file, const std::string& timestamp,
                       std::string_view snapshot, const HistoryOptions& options = {});
// Timestamps in file order; empty when the file is missing or cannot be read.
std::vector<std::string> history_timestamps(const std::filesystem::path& file);
// Each snapshot's number of soil records ("土壤养分"), by timestamp in file order; nothing for a
// snapshot that cannot be read. From the slot headers where they keep it; other snapshots are
// scanned, never built.
std::vector<std::pair<std::string, std::optional<std::size_t>>> history_record_counts(
    const std::filesystem::path& file);
// The timestamps in file order, each with the snapshot's record count where its slot header keeps
// it (`counted`); reads the headers only. Older histories lack the counts: history_count_records.
struct HistoryMember {
    std::string timestamp;
    std::optional<std::size_t> records;
    bool counted = false;
};
std::vector<HistoryMember> history_members(const std::filesystem::path& file);
// One snapshot's record count: from its header, or by reading it (stopped early, giving nothing,
// when `stop` turns true). Nothing when absent or unreadable.
std::optional<std::size_t> history_count_records(const std::filesystem::path& file,
                                                 const std::string& timestamp,
                                                 const std::atomic<bool>* stop = nullptr);
// The same read from the snapshot itself, never from its header: nothing when the snapshot is
// damaged (not a whole data bank) or cannot be read.
std::optional<std::size_t> history_read_records(const std::filesystem::path& file,
                                                const std::string& timestamp,
                                                const std::atomic<bool>* stop = nullptr);
// Reads the snapshots under `timestamps` whole, in that order, the history opened once (an older
// history is scanned once, not once per snapshot): `each` gets each one's records as
// history_read_records gives them. Stops early when `stop` turns true.
void history_read_each(const std::filesystem::path& file, const std::vector<std::string>& timestamps,
                       const std::function<void(const std::string& timestamp,
                                                std::optional<std::size_t> records)>& each,
                       const std::atomic<bool>* stop = nullptr);
// The snapshot stored under `timestamp`, parsed; nothing when absent or unreadable, and then
// `why` (when given) says which, in words for the user.
std::optional<Json> history_snapshot(const std::filesystem::path& file,
                                     const std::string& timestamp, std::string* why = nullptr);

}  // namespace sendrilo

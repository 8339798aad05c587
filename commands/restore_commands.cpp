/*
 * Lists, labels and restores the snapshots of the backup history. A list comes either from the
 * slot headers or from reading each snapshot; count_choice and check_choice later complete a
 * choice made from headers and change only the end of its label. restore_snapshot checks the
 * choice, asks, and leaves the work to restore_and_save, which reads the snapshot, backs up the
 * current data, swaps and saves, in that order. Labels are cut by the length of their time text,
 * so choice_of and the functions that rework its label must agree on its form.
 */
#include "commands/restore_commands.h"

#include <ctime>
#include <map>
#include <utility>

#include "core/databank/startup.h"
#include "core/model/local_time.h"

namespace sendrilo {

namespace fs = std::filesystem;

namespace {

int this_year() {
    return local_tm(std::time(nullptr)).tm_year + 1900;
}

// The snapshot's time as a person reads it; a key of another form as it stands.
std::string snapshot_time(const std::string& timestamp, bool seconds) {
    auto tm = backup_time(timestamp);
    return tm ? readable_time(*tm, seconds, this_year()) : timestamp;
}

// The labels of the history's keys in file order: the time to the second, numbered where two
// share a second, after the note that names what a snapshot keeps.
std::vector<std::string> snapshot_labels(const std::vector<std::string>& keys) {
    std::vector<std::string> times;
    std::map<std::string, int> total, seen;
    // emplace_back returns the stored time, which is counted at once. The totals must be complete
    // before the next loop, as only a shared time gets a number.
    for (const auto& k : keys) ++total[times.emplace_back(snapshot_time(k, true))];
    std::vector<std::string> out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::string label = times[i];
        // Two snapshots at 18:37:41 become （第1个） and （第2个） in file order; a time that occurs once
        // stays plain.
        const int n = ++seen[times[i]];
        if (total[times[i]] > 1) label += "（第" + std::to_string(n) + "个）";
        const std::string note = backup_note(keys[i]);
        out.push_back(note.empty() ? label : note + " " + label);
    }
    return out;
}

std::size_t record_count(const AppState& state) {
    const RecordTable* records = state.bank.records();
    return records ? records->size() : 0;
}

}  // namespace

void back_up_data(AppState& state, Dialogs& dialogs) {
    auto result = add_backup(state);
    if (!result) {
        dialogs.error("备份数据", "数据备份失败：" + result.reason);
        return;
    }
    const auto stamps = backup_timestamps(state);
    dialogs.information("备份数据", "已备份（共 " + std::to_string(stamps.size()) + " 个备份，最新 " +
                                        (stamps.empty() ? "" : snapshot_time(stamps.back(), false)) +
                                        "）");
}

namespace {

SnapshotChoice choice_of(const std::string& timestamp, std::optional<std::size_t> records,
                         bool counted) {
    // The label is the time to the second and one ending: still counting, the record count, or the
    // damage mark. `counted` is tested first, because empty `records` mean damage only when the
    // count is known.
    SnapshotChoice c{timestamp, snapshot_time(timestamp, true), records, counted};
    c.label += !counted   ? "（正在统计记录数…）"
               : records ? "（" + std::to_string(*records) + " 条记录）"
                         : kDamagedSnapshot;
    return c;
}

}  // namespace

std::vector<SnapshotChoice> restore_choices(const AppState& state) {
    std::vector<SnapshotChoice> out;
    const fs::path history = history_path(state);
    std::vector<std::string> keys;
    for (const auto& m : history_members(history)) keys.push_back(m.timestamp);
    const auto labels = snapshot_labels(keys);
    std::map<std::string, std::optional<std::size_t>> records;
    // A key that is never reported here gets an empty count when it is looked up below, and so is
    // listed as damaged.
    history_read_each(history, keys, [&](const std::string& key, std::optional<std::size_t> n) {
        records[key] = n;
    });
    // Runs from the newest to the oldest. The decrement inside the test lets the unsigned index
    // stop at 0 and skips an empty history.
    for (std::size_t i = keys.size(); i-- > 0;) {
        SnapshotChoice c = choice_of(keys[i], records[keys[i]], true);
        c.checked = true;
        // choice_of knows only its own snapshot, so its bare time is cut off and replaced by the
        // label with note and number.
        c.label = labels[i] + c.label.substr(snapshot_time(keys[i], true).size());
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<SnapshotChoice> restore_choices_from_headers(const AppState& state) {
    std::vector<SnapshotChoice> out;
    const auto members = history_members(history_path(state));
    std::vector<std::string> keys;
    for (const auto& m : members) keys.push_back(m.timestamp);
    // Labelled as the whole reading labels them: the note, the time, a number where two share it.
    const auto labels = snapshot_labels(keys);
    for (std::size_t i = members.size(); i-- > 0;) {
        // `checked` stays false here: the count is the header's word, and check_choice still has
        // to read the snapshot.
        SnapshotChoice c = choice_of(members[i].timestamp, members[i].records, members[i].counted);
        c.label = labels[i] + c.label.substr(snapshot_time(members[i].timestamp, true).size());
        out.push_back(std::move(c));
    }
    return out;
}

namespace {

// The choice with its records known: the label keeps its note, time and number, only the
// records part at its end changes.
SnapshotChoice relabelled(const SnapshotChoice& choice, std::optional<std::size_t> records) {
    const std::size_t time = snapshot_time(choice.timestamp, true).size();
    // The old ending is rebuilt from the old state and cut off before the new one is added. For
    // "还原前的数据 12月15日 18:37:41（第2个）（20 条记录）" and a new count of 19, "（20 条记录）" goes, the head up to
    // "（第2个）" stays, and "（19 条记录）" follows.
    const std::string old_end =
        choice_of(choice.timestamp, choice.records, choice.counted).label.substr(time);
    std::string head = choice.label;
    if (head.ends_with(old_end)) head.resize(head.size() - old_end.size());
    SnapshotChoice c = choice_of(choice.timestamp, records, true);
    c.label = head + c.label.substr(time);
    c.checked = choice.checked;
    return c;
}

}  // namespace

void count_choice(const std::filesystem::path& history, SnapshotChoice& choice,
                  const std::atomic<bool>* stop) {
    if (choice.counted) return;
    auto records = history_count_records(history, choice.timestamp, stop);
    // Tested after the read, since a read broken off by `stop` may come back without a count and
    // the snapshot would then be labelled damaged.
    if (stop && stop->load()) return;
    choice = relabelled(choice, records);
}

void check_choice(const std::filesystem::path& history, SnapshotChoice& choice,
                  const std::atomic<bool>* stop) {
    // A known count is not enough to return early, as it may come from the header alone.
    if (choice.checked) return;
    auto records = history_read_records(history, choice.timestamp, stop);
    if (stop && stop->load()) return;
    checked_choice(choice, records);
}

void checked_choice(SnapshotChoice& choice, std::optional<std::size_t> records) {
    choice = relabelled(choice, records);
    choice.checked = true;
}

RestoreOutcome restore_and_save(AppState& state, const std::string& timestamp) {
    const std::string failed = "未能还原数据：";
    const std::string unchanged = "。当前数据未改变。";
    // Nothing is written before the snapshot has been read.
    std::string why;
    std::optional<Json> snapshot = backup_snapshot(state, timestamp, &why);
    if (!snapshot) return {false, failed + why + unchanged};
    // The current data first becomes a snapshot of its own, so that the restore can be undone.
    if (SaveResult kept = add_backup(state, kBeforeRestore); !kept)
        return {false, failed + "当前数据未能先备份：" + kept.reason + unchanged};
    const auto stamps = backup_timestamps(state);
    // The newest entry is the snapshot just added. All the stamps are labelled, not just this one,
    // so that the text shows the same number the restore window gives it when two share a second.
    const std::string kept_as = stamps.empty() ? "" : snapshot_labels(stamps).back();
    // One undoable step, in the same bank that every window shows.
    state.bank.settle();
    state.bank.restore(std::move(*snapshot));
    state.bank.name_step("还原 " + snapshot_time(timestamp, true) + " 的备份");
    state.bank.settle();
    const SaveResult saved = save_bank(state);
    if (!saved) {
        // Memory already holds the restored data at this point; undoing the step puts it back in
        // line with what the message says.
        state.bank.undo();
        return {false, failed + "还原的数据未能保存：" + saved.reason + unchanged};
    }
    return {true, "已用 " + snapshot_time(timestamp, true) + " 的备份还原数据（" +
                      std::to_string(record_count(state)) + " 条记录）。还原前的数据已备份为“" +
                      kept_as + "”，在还原窗口中选它即可撤销这次还原。" +
                      (saved.note.empty() ? "" : "\n" + saved.note)};
}

bool restore_snapshot(AppState& state, Dialogs& dialogs, const SnapshotChoice& choice) {
    if (choice.timestamp.empty()) {
        dialogs.warning("还原数据", "没有选择备份，未还原任何数据。");
        return false;
    }
    SnapshotChoice counted = choice;  // a restore reads the snapshot anyway
    // Works on the copy, so the caller's choice keeps its label, while the question below names
    // the count that was actually read.
    check_choice(history_path(state), counted);
    if (counted.damaged()) {
        // Not asked about: the restore fails at reading it, with the reason, and writes nothing.
        const RestoreOutcome outcome = restore_and_save(state, choice.timestamp);
        if (outcome.restored)
            dialogs.information("还原数据", outcome.text);
        else
            dialogs.error("还原数据", outcome.text);
        return outcome.restored;
    }
    const std::string question =
        "将用 " + snapshot_time(choice.timestamp, false) + " 的备份" +
        (counted.records ? "（" + std::to_string(*counted.records) + " 条记录）" : "") +
        "替换当前数据（" + std::to_string(record_count(state)) + " 条记录）？";
    if (!dialogs.ask_yes_no("还原数据", question)) return false;
    const RestoreOutcome outcome = restore_and_save(state, choice.timestamp);
    if (outcome.restored)
        dialogs.information("还原数据", outcome.text);
    else
        dialogs.error("还原数据", outcome.text);
    return outcome.restored;
}

// False both when the user declines and when clearing fails; only the failure shows an error box.
bool empty_backups(AppState& state, Dialogs& dialogs) {
    if (!dialogs.ask_yes_no("提醒", "是否清空备份数据？")) return false;
    auto result = clear_backups(state);
    if (!result) {
        dialogs.error("清空数据", "备份数据未能清空：" + result.reason);
        return false;
    }
    dialogs.information("清空数据", "备份数据已清空！");
    return true;
}

}  // namespace sendrilo

#include "core/restore_commands.h"

#include "core/startup.h"

namespace sendrilo {

void work_备份数据(AppState& state, Dialogs& dialogs) {
    auto result = 备份数据(state);
    if (!result) {
        dialogs.error("备份数据", "数据备份失败：" + result.reason);
        return;
    }
    dialogs.information("备份数据", "已完成数据备份！");
}

RestoreChoices restore_choices(const AppState& state) {
    RestoreChoices c;
    c.timestamps = backup_timestamps(state);
    if (!c.timestamps.empty()) c.preselected = c.timestamps.front();
    return c;
}

bool restore_snapshot(AppState& state, Dialogs& dialogs, const std::string& timestamp) {
    if (timestamp.empty()) {
        dialogs.warning("还原数据", "没有选择备份，未还原任何数据。");
        return false;
    }
    if (std::string why; !数据还原(state, timestamp, &why)) {
        dialogs.warning("还原数据", why + "，未还原任何数据。");
        return false;
    }
    dialogs.information("还原数据", "已完成数据还原！");
    return true;
}

bool empty_backups(AppState& state, Dialogs& dialogs) {
    if (!dialogs.ask_yes_no("提醒", "是否清空备份数据？")) return false;
    auto result = 清空备份(state);
    if (!result) {
        dialogs.error("清空数据", "备份数据未能清空：" + result.reason);
        return false;
    }
    dialogs.information("清空数据", "备份数据已清空！");
    return true;
}

}  // namespace sendrilo

/*
 * Picks a numeric yield list by crop group and turns it into texts. Each of the lists has more
 * than five entries, which kFirstTargetYield relies on as an index; only an empty crop gives an
 * empty list.
 */
#include "core/formula/settings_row.h"

#include <initializer_list>

#include "core/model/number_text.h"

namespace sendrilo {

std::vector<std::string> target_yield_choices(const std::string& crop) {
    if (crop.empty()) return {};
    // Compares whole names, so a crop spelled differently falls through to the general list at the
    // end.
    auto in = [&](std::initializer_list<const char*> crops) {
        for (const char* c : crops)
            if (crop == c) return true;
        return false;
    };
    std::vector<long long> values;
    if (in({"马铃薯", "甘薯", "萝卜", "茄子", "洋葱", "胡萝卜", "草莓", "大葱"})) {
        values = {2000, 2500, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000};
    } else if (in({"甘蔗"})) {
        for (long long v = 5000; v <= 15000; v += 1000) values.push_back(v);
    } else if (in({"苹果", "梨", "柿", "甜菜"})) {
        for (long long v = 2000; v <= 6000; v += 500) values.push_back(v);
    } else if (in({"西瓜", "南瓜", "冬瓜", "黄瓜", "番茄", "柑橘", "葡萄", "桃", "芹菜", "白菜",
                   "菠菜"})) {
        values = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 7500, 8000, 9000, 10000};
    } else {
        // Fifteen values from 200 to 900; the sixth, shown at first, is 450.
        for (long long v = 200; v <= 900; v += 50) values.push_back(v);
        for (long long v : {1000, 1100, 1200, 1300, 1500}) values.push_back(v);
    }
    std::vector<std::string> choices;
    for (long long v : values) choices.push_back(number_text(v));
    return choices;
}

}  // namespace sendrilo

#include "core/presenters/batch_window.h"

#include "core/model/number_text.h"
#include "core/presenters/formula.h"

namespace sendrilo {

PlotRequest window_batch_request(const WorkWindow& w, FormulaKind kind) {
    FormulaRequest settings = form_request(w, kind, w.state.current_crop, w.form.text("肥料形态"));
    const FertilizerChoice shown = settings.choice;
    struct Pick {
        std::size_t slot;
        std::string name;
    };
    std::vector<Pick> picks;
    const auto hand = shown_hand_picks(w);
    for (std::size_t i = 0; i < hand.size(); ++i) {
        if (!hand[i]) continue;
        picks.push_back({i, w.hand_picks.find(fertilizer_panel()[i].combo)->second});
        settings.人工选择 = true;
    }
    const BankContent& bank = w.state.bank.content();
    // Other windows may change the data bank while the batch runs.
    auto then = [shown, picks, &bank](SoilRecord&, FormulaRequest& r) {
        for (const Pick& p : picks) {
            if (!fertilizer_panel()[p.slot].nutrient) {
                // Toggling again would undo the picks: the list's result stands as it is shown.
                r.choice.panel[p.slot].肥料 = shown.panel[p.slot].肥料;
                r.choice.panel[p.slot].养分 = shown.panel[p.slot].养分;
                r.choice.特种肥料 = shown.特种肥料;
            } else {
                pick_fertilizer(r.choice, p.slot, p.name,
                                catalogue_content_text(bank, p.name, r.养分含量));
            }
        }
    };
    return plot_requests(bank, BankDuringBatch::MayChange, settings, shown, then);
}

std::array<bool, 13> shown_hand_picks(const WorkWindow& w) {
    std::array<bool, 13> shown{};
    const auto& panel = fertilizer_panel();
    for (std::size_t i = 0; i < panel.size(); ++i) {
        auto it = w.hand_picks.find(panel[i].combo);
        shown[i] = it != w.hand_picks.end() && w.form.text(panel[i].combo) == it->second;
    }
    return shown;
}

std::vector<std::string> form_locations(const WorkForm& form) {
    std::vector<std::string> out;
    for (const auto& level : location_levels()) out.push_back(form.text(level));
    return out;
}

bool batch_counts_missing_as_zero(WorkWindow& w, FormulaKind kind,
                                  const std::vector<std::size_t>& positions) {
    const std::size_t n =
        plots_missing_soil_values(w.state.bank.content(), positions, window_batch_request(w, kind));
    return n > 0 && w.dialogs.ask_yes_no("缺少化验值",
                                         number_text(static_cast<long long>(n)) +
                                             " 个地块缺少化验值。按 0（极缺）计算？"
                                             "选“否”则跳过这些地块。");
}

}  // namespace sendrilo

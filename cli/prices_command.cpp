// Fertiliser prices: listing them, setting one, and reading a price file.

#include "cli/command.h"
#include "commands/price_edit.h"
#include "core/databank/startup.h"
#include "core/formula/fertilizer_price.h"
#include "core/model/number_text.h"
#include "core/model/nutrient_text.h"
#include "documents/soil_table.h"
#include "documents/table_cells.h"

namespace sendrilo::cli {

namespace {

std::string trimmed(const std::string& s) {
    auto first = s.find_first_not_of(" \t\r\n");
    // Blank text must return here, since substr would throw with npos as its start. For " 12 ",
    // first is 1 and the last kept index is 2, so 2 - 1 + 1 = 2 characters are taken.
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The other catalogues holding a name, to point at --type when the default one lacks it.
std::string other_catalogues(const AppState& state, const std::string& name,
                             const std::string& type) {
    // Collects the other content types that have a row of exactly this name, joined by “、”; empty
    // when there are none.
    std::string out;
    for (const auto& row : price_list(state.bank.content()))
        if (row.name == name && row.content_type != type)
            out += (out.empty() ? "" : "、") + row.content_type;
    return out;
}

// Gives 0 or the failure status, which callers return at once so that success is told only after
// the save. A note is shown but doesn't count as failure.
int save(AppState& state) {
    SaveResult saved = save_bank(state);
    if (!saved) {
        put_err("错误：数据库未能保存：" + saved.reason + "\n");
        return kExitFailure;
    }
    if (!saved.note.empty()) put_err("提醒：" + saved.note + "\n");
    return 0;
}

int run_prices(AppState& state) {
    std::string out = "名称\t类型\t单价\t单位\n";
    // A row without a price keeps an empty cell, so the columns stay aligned.
    for (const auto& row : price_list(state.bank.content()))
        out += row.name + "\t" + row.content_type + "\t" +
               (row.price ? number_text(*row.price) : std::string()) + "\t" +
               price_unit(row.content_type) + "\n";
    put_out(out);
    return 0;
}

// `type` "" is the percent catalogue; `value` "-" removes the price.
int run_price(AppState& state, const std::string& name, const std::string& value,
              const std::string& type) {
    const std::string content_type = type.empty() ? kPercentCatalogue : type;
    // “-” skips read_price and gives a valid result with no price, which stands for removal below.
    // The same result from read_price is refused by the next test as an empty price, so only “-”
    // can remove one.
    PriceText price = value == "-" ? PriceText{true, std::nullopt, {}} : read_price(value);
    if (!price.ok || (value != "-" && !price.price)) {
        put_err("错误：" + (price.ok ? "单价不能为空；要删除单价请写“-”。" : price.error) +
                "未作任何更改。\n");
        return kExitFailure;
    }
    // Nothing has been saved when this fails. The name is then sought in the other catalogues, so
    // that the message can suggest --type.
    if (std::string failure = set_fertilizer_price(state, content_type, name, price.price);
        !failure.empty()) {
        std::string others = other_catalogues(state, name, content_type);
        if (!others.empty()) failure += "它在“" + others + "”中，请用 --type 指明类型。";
        put_err("错误：" + failure + "未作任何更改。\n");
        return kExitFailure;
    }
    if (int status = save(state); status != 0) return status;
    const std::string who = name + "（" + content_type + "）";
    put_out(price.price ? "已设置" + who + "的单价：" + number_text(*price.price) + " " +
                              price_unit(content_type) + "\n"
                        : "已删除" + who + "的单价\n");
    return 0;
}

// Reads the whole file before changing the bank, so one row without a name stops the import with
// nothing set.
int run_prices_import(AppState& state, const std::filesystem::path& file) {
    TableRows rows;
    try {
        rows = parse_csv(read_table_file(file));
    } catch (const TableError& e) {
        put_err("错误：" + file.string() + "：" + e.what() + "。未作任何更改。\n");
        return kExitFailure;
    }
    std::vector<PriceFileLine> lines;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<std::string> cells;
        // Trailing empty cells are dropped next, so a row of commas alone counts as blank, and
        // “A,2.5,,” leaves two cells.
        for (const auto& c : rows[r]) cells.push_back(trimmed(value_text(c, kFieldText)));
        while (!cells.empty() && cells.back().empty()) cells.pop_back();
        if (cells.empty()) continue;
        // Taken as a header only until the first line is collected; further down, the same word is
        // read as a fertiliser's name.
        if (lines.empty() && cells[0] == "名称") continue;  // the header row
        if (cells[0].empty()) {
            put_err("错误：" + file.string() + "：第" + std::to_string(r + 1) +
                    "行缺少名称。未作任何更改。\n");
            return kExitFailure;
        }
        // r + 1 is the row's place in the parsed table counting from 1, header and blank rows
        // included. Missing second or third cells become empty text.
        lines.push_back(
            {r + 1, cells[0], cells.size() > 1 ? cells[1] : "", cells.size() > 2 ? cells[2] : ""});
    }
    PriceImport result = import_prices(state, lines);
    if (!result.error.empty()) {
        put_err("错误：" + file.string() + "：" + result.error + "未作任何更改。\n");
        return kExitFailure;
    }
    if (int status = save(state); status != 0) return status;
    put_out("已设置 " + std::to_string(result.stored) + " 个肥料的单价\n");
    // The prices that were set are already saved. Unknown names still give a failure status, so a
    // script can notice them.
    if (result.not_found.empty()) return 0;
    std::string names;
    for (const auto& n : result.not_found) names += (names.empty() ? "" : "、") + n;
    put_err("肥料数据库中没有这些肥料，未设置单价：" + names + "\n");
    return kExitFailure;
}

// prices, and prices import FILE.
class PricesCommand : public Command {
  public:
    CLI::App* declare(CLI::App& app) override {
        auto* cmd = app.add_subcommand("prices", "列出肥料单价（名称、类型、单价）");
        // Not marked as required, so plain “prices” still parses and lists.
        import_ = cmd->add_subcommand("import", "从价格表设置单价：名称,单价[,类型]");
        import_->add_option("FILE", file_, "价格表 .csv（UTF-8）")->required();
        return cmd;
    }

    // True once the parser has met “prices import”; the listing alone takes no lock. declare()
    // must have run first, as import_ is null until then.
    bool writes() const override { return static_cast<bool>(*import_); }

    int run(AppState& state, CliDialogs&) override {
        if (*import_) return run_prices_import(state, std::filesystem::path(file_));
        return run_prices(state);
    }

  private:
    CLI::App* import_ = nullptr;
    std::string file_;
};

class PriceCommand : public Command {
  public:
    CLI::App* declare(CLI::App& app) override {
        auto* cmd = app.add_subcommand("price", "设置一个肥料的单价（元/㎏，克/升类为元/L）");
        cmd->add_option("NAME", name_, "肥料名称")->required();
        cmd->add_option("VALUE", value_, "单价，不小于0；“-”删除单价")->required();
        cmd->add_option("--type", type_, "含量类型：百分比(%)（默认）或 克/升");
        return cmd;
    }

    bool writes() const override { return true; }

    int run(AppState& state, CliDialogs&) override {
        return run_price(state, name_, value_, type_);
    }

  private:
    std::string name_, value_, type_;
};

}  // namespace

std::unique_ptr<Command> prices_command() {
    return std::make_unique<PricesCommand>();
}

std::unique_ptr<Command> price_command() {
    return std::make_unique<PriceCommand>();
}

}  // namespace sendrilo::cli

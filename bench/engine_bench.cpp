// Browsing and formulas at county scale: shows every one of 20,000 records (each show reruns
// the default fertiliser choice) and runs both formula kinds a thousand times.

#include <chrono>
#include <cstdio>

#include "core/presenters/fertilizer_choice.h"
#include "core/presenters/formula.h"
#include "core/presenters/record_display.h"
#include "tests/test_doubles.h"

using namespace sendrilo;

namespace {

Json bank() {
    Json b = Json::object();
    b["作物养分"]["花生"] = Json::parse(R"j({"收获物": "荚果", "氮(N)": 5.0, "磷(P₂O₅)": 1.0,
        "钾(K₂O)": 2.5, "钙(Ca)": 2.0, "硫(S)": 0.3, "镁(Mg)": 0.8, "硼(B)": 0.005,
        "铁(Fe)": 0.06, "锌(Zn)": 0.015, "锰(Mn)": 0.02, "铜(Cu)": 0.004, "钼(Mo)": 0.0015,
        "氯(Cl)": 0.1, "钴(Co)": 0.0005,
        "固态肥": {"耕层厚度": 20, "土壤容重": 1.2, "根瘤菌供氮比": 0.3, "校正系数": 0.55,
                   "钙肥利用率": 0.2, "氮肥利用率": 0.35, "磷肥利用率": 0.2, "钾肥利用率": 0.45}})j");
    Json& cat = b["肥料养分"]["百分比(%)"];
    const char* maps[] = {R"j({"N": 46.0})j",
                          R"j({"N": 18.0, "P₂O₅": 46.0})j",
                          R"j({"K₂O": 50.0, "S": 18.0})j",
                          R"j({"P₂O₅": 14.0, "Ca": 25.0, "Mg": 10.0})j",
                          R"j({"Ca": 23.0, "S": 18.0})j",
                          R"j({"Mg": 10.0, "S": 13.0})j",
                          R"j({"B": 11.0})j",
                          R"j({"Mo": 54.0, "N": 6.0})j",
                          R"j({"Fe": 19.0, "S": 11.0})j",
                          R"j({"Zn": 23.0, "S": 11.0})j",
                          R"j({"Mn": 31.0, "S": 18.0})j",
                          R"j({"Cu": 25.0, "S": 12.0})j"};
    for (int i = 0; i < 120; ++i) {
        Json e = Json::object();
        e["养分"] = Json::parse(maps[i % 12]);
        e["酸碱性"] = i % 3 == 0 ? "酸性" : i % 3 == 1 ? "碱性" : "中性";
        cat["肥料" + std::to_string(i)] = e;
    }
    cat["硫酸钾复合肥"]["养分"] = Json::parse(R"j({"N": 15.0, "P₂O₅": 15.0, "K₂O": 15.0})j");
    cat["磷酸脲"]["养分"] = Json::parse(R"j({"N": 17.0, "P₂O₅": 44.0})j");
    b["临界养分"]["花生"] = Json::parse(R"j({"碱解氮": 60.0, "有效磷": 25.0, "有效钾": 100,
        "交换性钙": 5.0, "交换性镁": 1.0, "有效硫": 16.0, "有效硼": 0.5, "有效钼": 0.15,
        "有效铁": 4.5, "有效锌": 1.0, "有效铜": 0.2, "有效锰": 5.0, "氯离子": 0.1, "有机质": 15.0,
        "有效钴": 0.1})j");
    Json records = Json::array();
    for (int i = 0; i < 20000; ++i) {
        Json r = Json::object();
        for (const auto& k : soil_record_keys()) r[k] = "";
        r["省"] = "省" + std::to_string(i % 3);
        r["地块"] = std::to_string(i);
        // Every soil value a formula asks for, around the critical values: no run stops.
        r["氮"] = 40.0 + i % 50;
        r["磷"] = 10.0 + i % 30;
        r["钾"] = 80.0 + i % 60;
        r["钙"] = 1.0 + (i % 10) * 0.5;
        r["镁"] = 0.5 + (i % 8) * 0.2;
        r["硫"] = 8.0 + i % 20;
        r["硼"] = 0.2 + (i % 6) * 0.1;
        r["钼"] = 0.05 + (i % 5) * 0.04;
        r["铁"] = 2.0 + i % 8;
        r["锌"] = 0.4 + (i % 9) * 0.15;
        r["铜"] = 0.1 + (i % 5) * 0.05;
        r["锰"] = 3.0 + i % 6;
        r["氯"] = 0.05 + (i % 4) * 0.03;
        r["钴"] = 0.05 + (i % 4) * 0.03;
        r["硅"] = 80.0 + i % 100;
        r["硒"] = 0.2;
        r["钠"] = 50.0;
        r["pH"] = 5.5 + (i % 40) * 0.1;
        r["有机质"] = 5.0 + i % 30;
        records.push_back(r);
    }
    b["土壤养分"] = records;
    return b;
}

struct NullDocuments : FormulaDocumentSink {
    long long rows = 0;
    void data_to_docx(const FormulaDocument& d) override { rows += (long long)d.data_list.size(); }
};

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main() {
    AppState state;
    state.bank.load(bank());
    MemoryForm form;
    ScriptedDialogs dialogs;
    NullDocuments docs;
    WorkWindow w{state, form, dialogs, docs};
    set_target_yields(form, "花生");

    auto t = std::chrono::steady_clock::now();
    for (long long i = 0; i < 20000; ++i) {
        state.current_record_index = i;
        show_record(w, i);
    }
    double show = seconds_since(t);
    std::printf("show_record: 20000 records in %.3f s (%.1f us each)\n", show, show / 20000 * 1e6);

    t = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) {
        show_record(w, i * 20);
        if (i % 2)
            快捷配方(w);
        else
            精准配方(w);
    }
    double formulas = seconds_since(t);
    std::printf(
        "formula: 1000 runs (with their record shows) in %.3f s (%.1f us each), %zu stopped"
        " (0: every run a formula)\n",
        formulas, formulas / 1000 * 1e6, dialogs.messages.size());
    for (std::size_t i = 0; i < dialogs.messages.size() && i < 3; ++i)
        std::printf("  stopped: %s：%s\n", dialogs.messages[i].title.c_str(), dialogs.messages[i].text.c_str());
    return 0;
}

#include "core/formula/advice.h"

#include <initializer_list>

#include "core/formula/base_formulas.h"
#include "core/formula/fertilizer_cost.h"
#include "core/formula/formula_request.h"
#include "core/model/nutrient_text.h"

namespace sendrilo {

namespace {

bool in_list(const std::string& crop, std::initializer_list<const char*> list) {
    for (const char* c : list)
        if (crop == c) return true;
    return false;
}

}  // namespace

std::string 有机肥用量(std::optional<double> organic_matter) {
    if (!organic_matter) return "15吨/公顷（1000㎏/亩）";
    double v = *organic_matter;
    if (v <= 10) return "45吨/公顷（3000㎏/亩）";
    if (v <= 20) return "30吨/公顷（2000㎏/亩）";
    if (v <= 30) return "15吨/公顷（1000㎏/亩）";
    return "";
}

std::string precautions_text(const std::string& crop, double pH, bool 缺硼, bool 缺铁) {
    std::string out =
        "该文档推荐的施肥用量为条施在播种沟的用量，如果播种前撒施在垄面再浅旋耕的话，用量增加2～"
        "3倍才能达到预期效果。\n";
    if (chloride_sensitive(crop))
        out += crop + "对氯敏感，如果土壤不缺氯，不宜使用含氯肥料。\n";
    else if (in_list(crop, {"水稻", "高粱", "谷子", "棉花", "麻类", "菠菜"}))
        out += crop + "对氯不敏感，可以施用含氯肥料。\n";
    if (pH > 8.5) {
        out += "\n";
        for (const char* line :
             {"该地块属于盐碱地，特别需要避免或减轻盐害，除了施用磷酸脲降盐外，还可以采取如下措施"
              "：",
              "1、土壤监测：定期检测土壤pH值和含盐量（目标pH≤8.5，含盐量＜0.3%）。",
              "2、抗逆调节：苗期喷施5%氨基寡糖素1000倍液或芸苔素内酯，增强抗盐碱能力。",
              "3、忌氯肥：避免使用含氯化肥，加重盐害。",
              "4、采用滴灌或喷灌，避免大水漫灌导致盐分上移。",
              "5、苗期控水促根下扎，开花下针期和结荚期保持土壤湿润（田间持水量60-70%）。",
              "6、增施有机肥：每亩施用腐熟农家肥3-5吨或商品有机肥500-800公斤，改善土壤团粒结构，"
              "降低盐分。",
              "7、播种后覆盖地膜或秸秆（厚度5-10厘米），减少水分蒸发，抑制盐分上移。"}) {
            out += line;
            out += "\n";
        }
        out += "\n        ";
    }
    if (缺硼) {
        if (in_list(crop, {"油菜", "甜菜", "向日葵", "苹果", "甘蓝", "萝卜", "棉花", "烟草", "番茄",
                           "花生", "莴苣"}))
            out += crop + "是需硼比较多的作物，该地缺硼，施用硼肥能增产。\n";
        else if (in_list(crop, {"水稻", "小麦", "玉米", "大豆", "马铃薯"}))
            out += crop + "是需硼比较少的作物，虽然该地缺硼，可根据需要施硼肥。\n";
    }
    if (缺铁 &&
        in_list(crop, {"苹果", "香蕉", "柑橘", "豆类", "棉花", "葡萄", "花生", "马铃薯", "高粱"}))
        out += crop + "是需铁比较多的作物，该地缺铁，施用铁肥能增产。\n";
    return out;
}

std::string chloride_text(const std::string& crop, const std::vector<std::string>& fertilizers) {
    if (fertilizers.empty()) return "";
    std::string names;
    for (const auto& f : fertilizers) names += (names.empty() ? "" : "、") + f;
    return "本配方含有含氯肥料：" + names + "。" + crop +
           "对氯敏感，而该地块的氯离子未低于临界值（或未化验），所以程序自动选肥时不选含氯肥料；"
           "这是人工选择的（或可选列表中没有不含氯的肥料），如无特别需要，请改用不含氯的肥料。\n";
}

std::string technique_text(const BankContent& bank, const std::string& crop,
                           const std::string& form) {
    const Json* text = bank.technique(crop, form);
    if (!text) return kDefaultTechnique;
    return text->is_string() ? text->get<std::string>() : value_text(*text);
}

FormulaDocument formula_result_document(const BankContent& bank, const FormulaInputs& inputs,
                                        const FormulaPlan& plan) {
    const std::string technique = technique_text(bank, inputs.作物, inputs.肥料形态);
    FormulaDocument document = formula_document(inputs, plan, technique);
    document.用量 = formula_amounts(plan);
    document.成本 = formula_cost(bank, content_type_of(inputs.肥料形态), document.用量);
    return document;
}

}  // namespace sendrilo

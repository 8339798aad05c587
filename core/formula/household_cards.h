#pragma once
// 一户一卡: a fertilisation card for every household. A household with its own soil test is that
// record; one without takes the test of a sampled plot of its own 屯, else of its 村. The card
// carries the precise formula of that test per mu, rounded for a farmer, and the county blend
// when one is saved.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/formula/formula_request.h"
#include "core/model/bank_content.h"
#include "core/model/record_table.h"
#include "core/model/soil_record.h"

namespace sendrilo {

// Whether a record holds any soil test result; a household without a test holds none.
bool has_soil_test(const SoilRecord& record);
// The positions whose records hold a test: households without one have no formula and no place
// in the soil statistics.
std::vector<std::size_t> tested_positions(const RecordTable& records,
                                          const std::vector<std::size_t>& positions);

// Where a household's card takes its test from.
struct CardSubject {
    std::size_t household = 0;            // position in "土壤养分"
    std::optional<std::size_t> test;      // the record whose test it takes; none: no sampled plot
    bool own = false;                     // the household's own test
    bool same_hamlet = false;                 // the reference lies in the household's own 屯
    std::string ambiguous;  // the places a 村 of that name has samples in, when more than one
};

// For each position: its own test, else the sampled plot of its 屯, else of its 村 (each level
// compared whole; a level above 村 that either leaves empty does not count, and samples of the
// same 村 name in two places give none); among several, the nearest by 经度/纬度 when the
// household and some of them carry both, else the first in the data bank.
std::vector<CardSubject> card_subjects(const RecordTable& records,
                                       const std::vector<std::size_t>& positions);

struct CardSoilValue {
    std::string 名称;  // "有效磷"
    std::string 值;    // as shown in the work window
    std::string 单位;
    bool 偏低 = false;  // below the crop's critical value
};

// One fertiliser of the precise formula, per mu, rounded for a farmer.
struct CardFertilizer {
    std::string 类型;  // the formula table's label: "氮肥"
    std::string 名称;  // "尿素"
    double 用量 = 0;   // in `单位`
    std::string 单位;  // "公斤", "克", "升", "毫升"
};

// The county blend's advice for the plot.
struct CardBlend {
    std::string 配方;  // "13-15-17（无氯）"
    double 用量 = 0;   // kg per mu as base fertiliser
    std::string 追肥;  // "" without a top-dressing
    double 追肥用量 = 0;
    std::string 追肥时期;  // "开花下针期"
};

struct HouseholdCard {
    std::size_t index = 0;  // the household's record
    std::string 户主, 电话;
    std::string 地点;  // 乡 村 屯 joined
    std::string 村;
    std::string 地块;
    std::optional<double> 面积;  // 亩
    // "东山村一组 1号地（样品 LW-2026-0031）" for a household without a test of its own.
    std::string 参照;
    std::string 作物;
    double 目标产量 = 0;  // kg per mu
    std::vector<CardSoilValue> 养分;
    std::optional<CardBlend> 方案一;
    std::vector<CardFertilizer> 方案二;
    std::optional<double> 成本每亩;  // yuan, of the priced fertilisers of scheme 2
    bool 部分计价 = false;           // some fertilisers of scheme 2 have no price
    std::string 短码;                // record number and data bank date: "12-20270103"
};

// A household given no card, and why.
struct CardRefusal {
    std::size_t index = 0;
    std::string 户主;
    std::string 地点;
    std::string reason;
};

struct CardOffice {
    std::string 名称;  // "县农技站"
    std::string 电话;
    std::string 日期;  // as printed
};

// The blend advice for a plot from its formula's request and run, when a design is saved.
using BlendAdvice = std::function<std::optional<CardBlend>(
    const SoilRecord& test, const FormulaRequest& request, const FormulaPlan& plan,
    const std::optional<PlanStart>& start)>;

// The saved county blend for each test: the newest design whose scope holds the plot, the plot's
// grade and rates by its need under the request. None when the data bank has no design.
BlendAdvice saved_blend_advice(const BankContent& bank);

struct CardRequest {
    std::vector<std::size_t> positions;
    std::function<FormulaRequest(const SoilRecord&)> request_for;
    BlendAdvice blend;                   // none: no scheme 1
    bool count_missing_as_zero = false;  // soil values without a result count as 0
    std::string bank_date;               // "20270103"
};

// Called with each card in the order asked for, or with the refusal; false stops.
struct CardOutcome {
    const HouseholdCard* card = nullptr;
    const CardRefusal* refusal = nullptr;
};
using CardEach = std::function<bool(const CardOutcome&)>;

struct CardTally {
    std::size_t asked = 0, cards = 0, refused = 0, referenced = 0;
    bool cancelled = false;
};

// Computes the cards one by one (the formula once per test); memory does not grow with them.
CardTally household_cards(const BankContent& bank, const CardRequest& request,
                          const CardEach& each);

// A per-mu amount rounded for a farmer: to 0.5 from 5 on, to 0.1 below, never to 0. Trace
// elements (boron … cobalt) in grams (millilitres for liquids): whole from 10 on, tenths below.
CardFertilizer farmer_amount(const PlanRow& row);
// "10", "4.5", "0.3": the amount without trailing zeros.
std::string farmer_number(double value);

// The card as text, line by line: what the card shows and its QR code holds.
std::vector<std::string> card_lines(const HouseholdCard& card, const CardOffice& office);
std::string card_text(const HouseholdCard& card, const CardOffice& office);
// "施肥方案（每亩）：", or "方案二（每亩）：" beside a blend: the line of straight fertilisers.
std::string straight_heading(const HouseholdCard& card);
// A short message of at most 70 characters: "东山村张三：底肥…。县农技站1234567".
std::string card_sms(const HouseholdCard& card, const CardOffice& office);
// Characters (code points) of UTF-8 text.
std::size_t char_count(const std::string& text);

inline constexpr std::size_t kSmsMaxChars = 70;
inline constexpr char kCardTitle[] = "测土配方施肥建议卡";

}  // namespace sendrilo

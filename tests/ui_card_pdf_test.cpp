// The card as drawn: the fullest card a county can produce (every soil value short, every
// fertiliser applied, long names, a blend, a long office name) fits its cell at 1, 2 and 4 to a
// page with its text at 9 pt or more.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "print/card_pdf.h"
#include "window_test_main.h"

using namespace sendrilo;

namespace {

HouseholdCard fullest_card() {
    HouseholdCard c;
    c.index = 123455;
    c.户主 = "欧阳长名字";
    c.电话 = "13800000000";
    c.地点 = "大店镇很长很长的名字的村庄村第十二村民小组";
    c.村 = "很长很长的名字的村庄村";
    c.地块 = "西大洼北侧三号地块";
    c.面积 = 12.5;
    c.参照 = "很长很长的名字的村庄村第十二村民小组 东大洼南侧二号地块（样品 LW-2026-000123）";
    c.作物 = "花生";
    c.目标产量 = 450;
    c.养分 = {{"有机质", "5", "g/kg", false}, {"pH", "9.0", "", false}};
    for (const char* n : {"碱解氮", "有效磷", "速效钾", "有效钙", "有效镁", "有效硫", "有效硼",
                          "有效钼", "有效铁", "有效锌", "有效铜", "有效锰", "有效钴"})
        c.养分.push_back({n, "0.05", "mg/kg", true});
    c.方案一 = CardBlend{"13-15-17（无氯）", 118, "尿素", 25, "开花下针期"};
    for (const char* n : {"腐熟农家肥", "尿素", "过磷酸钙", "硫酸钾", "石膏", "磷酸脲", "硫酸镁",
                          "硼砂", "钼酸铵", "硫酸亚铁", "硫酸锌", "硫酸铜", "硫酸锰", "硫酸钴"})
        c.方案二.push_back({"", n, 2720, "克"});
    c.成本每亩 = 1225;
    c.部分计价 = true;
    c.短码 = "123456-20270103";
    return c;
}

}  // namespace

TEST(CardPdf, TheFullestCardFitsAtEveryLayoutAtNinePointsOrMore) {
    const CardOffice office{"某某县农业技术推广中心土壤肥料工作站", "0539-12345678", "2027年3月1日"};
    const PreparedCard card = prepare_card(fullest_card(), office);
    const double mm = 600 / 25.4;
    for (int per_page : {4, 2, 1}) {
        SCOPED_TRACE(per_page);
        QImage page(static_cast<int>(210 * mm), static_cast<int>(297 * mm), QImage::Format_RGB32);
        page.setDotsPerMeterX(static_cast<int>(mm * 1000));
        page.setDotsPerMeterY(static_cast<int>(mm * 1000));
        QPainter painter(&page);
        const double w = 210 * mm / (per_page == 4 ? 2 : 1), h = 297 * mm / (per_page == 1 ? 1 : 2);
        const CardFit fit = draw_card(painter, QRectF(0, 0, w, h), mm, card, office, per_page);
        EXPECT_TRUE(fit.fits);
        EXPECT_GE(fit.pt, 9.0);
    }
}

int main(int argc, char** argv) {
    return sendrilo::testing::run_window_tests(argc, argv);
}

#!/usr/bin/env python3
"""Writes the seed data bank assets/data_bank_施肥(begin).txt.

The seed is what a new installation starts from: peanut's nutrient needs and calculation
coefficients, a catalogue of common solid and liquid fertilisers, peanut's critical soil values,
the technique texts and a handful of demonstration plots. json.dumps with ensure_ascii and the
default separators gives exactly the program's own file form.
"""

import json
import pathlib
import random

F = float

# Uptake per 100 kg of pods, kg. Peanut takes up much calcium for its size and fixes part of its
# nitrogen through the root nodules.
花生 = {
    "收获物": "荚果",
    "氮(N)": 5.5,
    "磷(P₂O₅)": 1.0,
    "钾(K₂O)": 2.8,
    "钙(Ca)": 1.8,
    "硫(S)": 0.6,
    "镁(Mg)": 0.8,
    "硼(B)": 0.005,
    "铁(Fe)": 0.08,
    "锌(Zn)": 0.012,
    "锰(Mn)": 0.015,
    "铜(Cu)": 0.003,
    "钼(Mo)": 0.0006,
    "氯(Cl)": 0.3,
    "钴(Co)": 0.0002,
    "硅(Si)": 0.5,
}


def coefficients():
    return {
        "耕层厚度": 20.0,
        "土壤容重": 1.2,
        "根瘤菌供氮比": 0.3,  # nodules cover about a third of the need on inoculated fields
        "校正系数": 0.55,
        "钙肥利用率": 0.2,
        "氮肥利用率": 0.5,
        "磷肥利用率": 0.5,
        "钾肥利用率": 0.5,
    }


花生["固态肥"] = coefficients()
花生["液态肥"] = coefficients()


def fert(acidity, **nutrients):
    # Keyword names cannot hold ₂ or ₅: P2O5, K2O and SiO2 are spelt plainly here.
    names = {"P2O5": "P₂O₅", "K2O": "K₂O", "SiO2": "SiO₂"}
    return {"养分": {names.get(k, k): F(v) for k, v in nutrients.items()}, "酸碱性": acidity}


# Solid fertilisers, percent of mass. The order is the order of the drop-down lists, and the first
# of each list is the default: gypsum for calcium and sulphur, potassium sulphate for potassium.
固体 = {
    "尿素": fert("中性", N=46),
    "石膏": fert("中性", Ca=23, S=18),
    "硫酸镁": fert("中性", Mg=9.8, S=13),
    "硫酸铵": fert("酸性", N=21, S=24),
    "氯化铵": fert("酸性", N=25, Cl=66),
    "碳酸氢铵": fert("碱性", N=17),
    "硝酸钙": fert("碱性", N=15.5, Ca=19),
    "硝酸铵钙": fert("中性", N=26, Ca=8),
    "硝酸镁": fert("中性", N=10.9, Mg=9.5),
    "过磷酸钙": fert("酸性", P2O5=16, Ca=18, S=11),
    "重过磷酸钙": fert("酸性", P2O5=44, Ca=13),
    "钙镁磷肥": fert("碱性", P2O5=14, Ca=21, Mg=9),
    "磷矿粉": fert("碱性", P2O5=20, Ca=28),
    "磷酸一铵": fert("酸性", N=11, P2O5=52),
    "磷酸二铵": fert("碱性", N=18, P2O5=46),
    "磷酸脲": fert("酸性", N=17, P2O5=44),
    "硫酸钾": fert("酸性", K2O=50, S=17),
    "氯化钾": fert("酸性", K2O=60, Cl=47),
    "硝酸钾": fert("中性", N=13.5, K2O=46),
    "磷酸二氢钾": fert("酸性", P2O5=52, K2O=34),
    "硫酸钾复合肥": fert("中性", N=15, P2O5=15, K2O=15, S=8),
    "复合肥": fert("中性", N=15, P2O5=15, K2O=15),
    "生石灰": fert("碱性", Ca=60),
    "熟石灰": fert("碱性", Ca=46),
    "硼砂": fert("碱性", B=11),
    "硼酸": fert("酸性", B=17),
    "钼酸铵": fert("中性", Mo=54),
    "钼酸钠": fert("中性", Mo=39),
    "硫酸亚铁": fert("酸性", Fe=20, S=11.5),
    "螯合铁": fert("中性", Fe=13),
    "硫酸锌": fert("酸性", Zn=22, S=11),
    "螯合锌": fert("中性", Zn=15),
    "硫酸锰": fert("酸性", Mn=31, S=18),
    "硫酸铜": fert("酸性", Cu=25, S=12.8),
    "硫磺": fert("酸性", S=95),
    "硅肥": fert("碱性", SiO2=25, Ca=20),
    "硫酸钴": fert("酸性", Co=21, S=11.4),
    "氯化钴": fert("酸性", Co=24.8, Cl=29.8),
    "花生专用肥": fert("中性", N=12, P2O5=15, K2O=18, Ca=4, S=4, B=0.2, Mo=0.02),
    "根瘤菌": fert("中性"),
    "ARC菌剂": fert("中性"),
}

# Liquid fertilisers, grams per litre.
液体 = {
    "尿素": fert("中性", N=200),
    "尿素硝铵溶液": fert("中性", N=420),
    "液体磷酸铵": fert("中性", N=140, P2O5=470),
    "磷酸脲": fert("酸性", N=110, P2O5=290),
    "硫代硫酸钾": fert("中性", K2O=360, S=245),
    "硫代硫酸铵": fert("中性", N=155, S=340),
    "硫酸钾复合肥": fert("中性", N=100, P2O5=100, K2O=100, S=40),
    "大量元素水溶肥": fert("中性", N=200, P2O5=100, K2O=200),
    "硝酸钙溶液": fert("碱性", N=120, Ca=160),
    "液体钙肥": fert("中性", Ca=120),
    "液体镁肥": fert("中性", N=70, Mg=60),
    "硅酸钾溶液": fert("碱性", SiO2=200, K2O=100),
    "液体硼肥": fert("中性", B=110),
    "液体钼肥": fert("中性", Mo=30),
    "螯合铁液": fert("中性", Fe=50),
    "螯合锌液": fert("中性", Zn=70),
    "螯合锰液": fert("中性", Mn=60),
    "螯合铜液": fert("中性", Cu=50),
    "硫酸钴": fert("酸性", Co=20, S=11),
    "氯化钴": fert("酸性", Co=25, Cl=30),
    "根瘤菌": fert("中性"),
    "ARC菌剂": fert("中性"),
}

# Critical soil values for peanut: below them the plot counts as short of the nutrient.
临界 = {
    "碱解氮": 90.0,
    "有效磷": 15.0,
    "有效钾": 100.0,
    "交换性钙": 2.5,
    "交换性镁": 0.5,
    "有效硫": 16.0,
    "有效硼": 0.5,
    "有效钼": 0.15,
    "有效铁": 4.5,
    "有效锌": 0.5,
    "有效铜": 0.2,
    "有效锰": 5.0,
    "氯离子": 0.05,
    "有机质": 15.0,
    "pH": 6.0,
    "有效钴": 0.1,
    "有效硅": 100.0,
}

固态技术 = """一、整地与基肥：播种前深耕20至25厘米，把配方中的有机肥、钙肥（石膏或钙镁磷肥）和磷肥全部、氮肥和钾肥的七成作基肥，结合起垄条施在播种沟内，肥料与种子隔开5厘米以上，防止烧种。
二、微量元素：硼肥、钼肥、锌肥可与细土拌匀后沟施；用量小的钼肥也可拌种，每千克种子用钼酸铵1至2克，阴干后播种。
三、拌种接菌：播种当天用根瘤菌剂拌种，拌后放在阴凉处，避免阳光直射，不要与杀菌剂同时拌用。
四、追肥：初花期结合中耕培土，追施余下三成的氮肥和钾肥；下针期每亩再撒施石膏15至25千克于结果层，满足荚果对钙的需要。
五、叶面补充：结荚期若植株脱肥，可喷施0.2%至0.3%磷酸二氢钾溶液，间隔7至10天喷两次。
六、注意事项：花生忌偏施氮肥，以免徒长倒伏；盐碱地不宜施用含氯肥料；施肥后遇旱要及时浇水，以水调肥。"""

液态技术 = """一、基肥：液态肥不宜全部作基肥，播种前仍应施入有机肥和钙肥，配方中的液态肥按生育期分次随水施用。
二、滴灌随水施肥：先滴清水15至20分钟，再注入稀释后的肥液，最后用清水冲洗管道15分钟以上；肥液浓度一般不超过千分之三。
三、分期用量：苗期施配方用量的两成，以氮磷为主；开花下针期施四成，氮钾并重并补钙；结荚期施三成，以钾为主；饱果期施一成，防止早衰。
四、叶面喷施：硼、钼、锌、铁等微量元素液肥按说明稀释后于晴天傍晚喷施，喷后4小时内遇雨应补喷。
五、混配原则：含钙肥液不要与含磷、含硫酸根的肥液同罐混配，以免产生沉淀堵塞滴头；混配前先做小样试验。
六、注意事项：根瘤菌剂不要与杀菌剂、强酸强碱肥液混用；施肥期间保持土壤湿润，田间持水量以60%至70%为宜。"""

施肥技术 = {"花生": {"固态肥": 固态技术, "液态肥": 液态技术}}

# Demonstration plots: two peanut counties in each of two provinces.
PLACES = [
    ("山东省", "临沂市", "莒南县", "大店镇", ["东山村", "西岭村"]),
    ("山东省", "青岛市", "平度市", "古岘镇", ["南庄村", "北庄村"]),
    ("河南省", "驻马店市", "正阳县", "熊寨镇", ["王庄村", "李湾村"]),
    ("河南省", "开封市", "尉氏县", "蔡庄镇", ["前屯村", "后屯村"]),
]


def plots():
    rng = random.Random(20260315)
    records = []
    for 省, 市, 县, 乡, villages in PLACES:
        acid = 省 == "山东省"  # the eastern hill soils are sandy and acid, the plain is calcareous
        for 村 in villages:
            for n in (1, 2):
                def v(lo, hi, digits=1):
                    return round(rng.uniform(lo, hi), digits)

                ph = v(5.2, 6.6) if acid else v(7.2, 8.4)
                records.append({
                    "省": 省, "市": 市, "县": 县, "乡": 乡, "村": 村,
                    "屯": ["一组", "二组"][n - 1], "地块": f"{n}号地",
                    "氮": v(55, 125), "磷": v(8, 40), "钾": F(round(rng.uniform(60, 180))),
                    "钙": v(1.5, 5) if acid else v(8, 18), "镁": v(0.3, 2.2, 2),
                    "硫": v(10, 40), "硼": v(0.2, 0.9, 2), "钼": v(0.05, 0.25, 2),
                    "铁": v(5, 40) if acid else v(2.5, 9), "锌": v(0.3, 1.8, 2),
                    "铜": v(0.3, 2.0, 2), "锰": v(6, 30) if acid else v(3, 12),
                    "氯": v(0.02, 0.2, 3), "钴": v(0.05, 0.4, 2), "硅": F(round(rng.uniform(80, 300))),
                    "硒": v(0.1, 0.4, 2), "钠": F(round(rng.uniform(40, 300))),
                    "有机质": v(7, 20), "pH": ph,
                })
    return records


bank = {
    "作物养分": {"花生": 花生},
    "肥料养分": {"百分比(%)": 固体, "克/升": 液体},
    "土壤养分": plots(),
    "临界养分": {"花生": 临界},
    "施肥技术": 施肥技术,
}

out = pathlib.Path(__file__).resolve().parent.parent / "assets" / "data_bank_施肥(begin).txt"
out.parent.mkdir(exist_ok=True)
out.write_text(json.dumps(bank, ensure_ascii=True), encoding="ascii")
print(out, len(bank["土壤养分"]), "plots")

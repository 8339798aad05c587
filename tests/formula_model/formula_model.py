#!/usr/bin/env python3
"""A second model of the formula, written apart from the C++ engine: opening the work window on a
record (default fertilisers, 450 kg target yield), then a precise or quick formula run."""
import json, sys

SOLID = ("固态肥", "固体肥", "颗粒肥", "粉状肥")
ACID = ["硫酸铵", "氯化铵", "过磷酸钙", "重过磷酸钙", "氯化钾", "硫酸钾"]
ALK = ["碳酸氢铵", "钙镁磷肥", "生石灰", "熟石灰", "碳酸石灰", "钢渣磷肥", "脱氟磷肥", "磷矿粉", "硝酸钙"]
NEED_KEYS = ["氮(N)", "磷(P₂O₅)", "钾(K₂O)", "钙(Ca)", "硫(S)", "镁(Mg)", "硼(B)", "铁(Fe)", "锌(Zn)",
             "锰(Mn)", "铜(Cu)", "钼(Mo)", "氯(Cl)", "钴(Co)", "硅(Si)"]


class Stop(Exception):
    def __init__(self, title, text):
        self.title, self.text = title, text


def fnum(text):
    try:
        return float(text)
    except (ValueError, TypeError):
        return None


def ntext(v):
    if isinstance(v, bool):
        return str(v)
    if isinstance(v, (int, float)):
        return repr(v)
    return str(v)


def text_get(bank, name, ctype="百分比(%)"):
    sec = bank.get("肥料养分")
    if not isinstance(sec, dict) or ctype not in sec or name not in sec[ctype]:
        return ""
    m = sec[ctype][name].get("养分", {})
    return ",".join(f"{k}:{ntext(v)}" for k, v in m.items())


def f_content(text, form):
    t = text.replace("，", ";").replace(",", ";").replace("；", ";")
    out = {}
    for e in t.split(";"):
        parts = e.replace("：", ":").split(":")
        v = fnum(parts[1]) if len(parts) > 1 else None
        if v is None:
            out[parts[0]] = 0
        else:
            out[parts[0]] = round(v / 100, 2) if form in SOLID else round(v, 2)
    return out


def contents(m):
    j = "".join(m.keys())
    g = lambda k: m.get(k, 0)
    N = 0 if ("N" not in j or "Ni" in j) else g("N")
    P = g("P₂O₅") if "P" in j else 0
    K = g("K₂O") if "K" in j else 0
    Ca = g("Ca") if "Ca" in j else 0
    Mg = g("Mg") if "Mg" in j else 0
    S = Si = 0
    if "S" in j:
        if "Si" in j:
            Si = g("Si")
        else:
            S = g("S")
    o = {x: (g(x) if x in j else 0) for x in ["Mn", "Fe", "Zn", "Cu", "B", "Co", "Mo", "Cl"]}
    return dict(N=N, P=P, K=K, Ca=Ca, Mg=Mg, S=S, Si=Si, **o)


def holes(spacing):
    import re
    nums = [float(x) for x in re.findall(r"\d+(?:\.\d+)?", spacing)][:2]
    row, hill = 0.4, 0.12
    if len(nums) == 2:
        row, hill = max(nums), min(nums)
    area = row * hill
    if area == 0:
        raise Stop("提醒", "area")
    ha = int(10000 / area)
    return ha


def row_spacing(spacing):
    import re
    nums = [float(x) for x in re.findall(r"\d+(?:\.\d+)?", spacing)][:2]
    return max(nums) if len(nums) == 2 else 0.4


def need_text(name, ctext, amount, form, ha, row):
    if amount <= 0:
        return ""
    mu = round(amount / 15, 3)
    m = round(10 * (amount / (100 / row)), 3)
    hole = round(amount / ha * 1000, 3) if ha else 0
    a = round(amount, 2)
    if form in SOLID:
        if hole:
            return f"{name}({ctext})\n{ntext(a)}㎏/公顷({ntext(mu)}㎏/亩, {ntext(m)}g/m, {ntext(hole)}g/穴)"
        return f"{name}({ctext})\n{ntext(a)}㎏/公顷({ntext(mu)}㎏/亩, {ntext(m)}g/m)"
    if hole:
        return f"{name}({ctext})\n{ntext(a)}升/公顷({ntext(mu)}升/亩, {ntext(m)}毫升/m, {ntext(hole)}毫升/穴)"
    return f"{name}({ctext})\n{ntext(a)}升/公顷({ntext(mu)}升/亩, {ntext(m)}毫升/m)"


class Form(dict):
    pass


def classify(bank, ctype):
    acid, alk = list(ACID), list(ALK)
    lists = {k: [] for k in "N P K Ca B Mo Fe Cu Zn Mn Mg S Ni".split()}
    bank.setdefault("肥料养分", {}).setdefault(ctype, {})
    for name, e in bank["肥料养分"][ctype].items():
        e.setdefault("酸碱性", "中性")
        if "碱性" in e["酸碱性"] and name not in alk:
            alk.append(name)
        if "酸性" in e["酸碱性"] and name not in acid:
            acid.append(name)
        e.setdefault("养分", {})
        j = "".join(e["养分"].keys())
        if "Ni" in j: lists["Ni"].append(name)
        if "N" in j and "Ni" not in j: lists["N"].append(name)
        if "P₂O₅" in j: lists["P"].append(name)
        if "K₂O" in j: lists["K"].append(name)
        if "Ca" in j: lists["Ca"].append(name)
        if "Mg" in j: lists["Mg"].append(name)
        if "S" in j and "Si" not in j: lists["S"].append(name)
        for x in ["B", "Mo", "Fe", "Cu", "Zn", "Mn"]:
            if x in j: lists[x].append(name)
    return acid, alk, lists


COMBO = dict(N=("氮肥", "N_有效"), P=("磷肥", "P_有效"), K=("钾肥", "K_有效"), Ca=("钙肥", "Ca_有效"),
             B=("硼肥", "B_有效"), Mo=("钼肥", "Mo_有效"), Fe=("铁肥", "Fe_有效"), Zn=("锌肥", "Zn_有效"),
             Mn=("锰肥", "Mn_有效"), Cu=("铜肥", "Cu_有效"), Mg=("镁肥", "Mg_有效"), S=("硫肥", "S_有效"))


def choose(st, form, ctype, ph):
    bank, f, ch = st["bank"], st["form"], st["choices"]
    acid, alk, L = classify(bank, "百分比(%)" if "百分比(%)" in ctype else ctype)
    if ph < 7:
        for n in acid:
            for k in ["N", "P"]:
                if n in L[k]: L[k].remove(n)
            if n in L["K"]:
                if n in "硫酸钾":
                    continue
                L["K"].remove(n)
            if n in L["Ca"]: L["Ca"].remove(n)
    elif ph < 14:
        for n in alk:
            for k in ["N", "P", "Ca", "K"]:
                if n in L[k]: L[k].remove(n)
    for k in ["N", "P", "K", "Ca"]:
        c, e = COMBO[k]
        if L[k]:
            f[c] = L[k][0]; f[e] = text_get(bank, L[k][0], ctype)
        else:
            f[c] = ""; f[e] = ""
    for k in ["N", "P", "K", "Ca", "B", "Mo", "Fe", "Zn", "Mn", "Cu", "Mg", "S"]:
        ch[COMBO[k][0]] = list(L[k])
    for k in ["B", "Mo", "Fe", "Zn", "Mn", "Cu", "Mg", "S"]:
        c, e = COMBO[k]
        if f[c] in L[k]:
            continue
        if L[k]:
            f[c] = L[k][0]; f[e] = text_get(bank, L[k][0], ctype)
        else:
            f[c] = ""; f[e] = ""
    if "根瘤菌" not in st["extra"]:
        st["extra"].append("根瘤菌")
    f["特种肥料"] = "根瘤菌"


SOIL = [("有效氮", "氮", "碱解氮"), ("有效磷", "磷", "有效磷"), ("有效钾", "钾", "有效钾"), ("有效钙", "钙", "交换性钙"),
        ("有效镁", "镁", "交换性镁"), ("有效硫", "硫", "有效硫"), ("有效硼", "硼", "有效硼"), ("有效钼", "钼", "有效钼"),
        ("有效铁", "铁", "有效铁"), ("有效锌", "锌", "有效锌"), ("有效铜", "铜", "有效铜"), ("有效锰", "锰", "有效锰"),
        ("有效氯", "氯", "氯离子"), ("有效钴", "钴", "有效钴")]
LOC = ["省", "市", "县", "乡", "村", "屯", "地块"]


def open_window(bank, idx):
    f = {"目标产量": "0.0", "行穴距": "0.4,0.12", "肥料形态": "固态肥", "养分含量": "百分比(%)", "特种肥料": "",
         "特种肥料_有效": "", "有机质": "0.0", "pH": "0.0"}
    for c, e in COMBO.values():
        f[c] = ""; f[e] = ""
    for s in SOIL:
        f[s[0]] = "0.0"
    for l in LOC:
        f[l] = ""
    st = dict(bank=bank, form=f, choices={}, extra=[], mark=0)
    recs = bank["土壤养分"]
    rec = recs[idx]
    if isinstance(bank.get("临界养分", {}).get("花生"), dict):
        for l in LOC:
            f[l] = ntext(rec.get(l, ""))
        for fld, key, _ in SOIL:
            if key not in rec:
                continue
            v = rec[key]
            f[fld] = "" if (v == 0 and not isinstance(v, str)) else ntext(v)
        for fld in ["有机质", "pH"]:
            if fld in rec:
                f[fld] = ntext(rec[fld])
    ph = fnum(f["pH"])
    choose(st, f["肥料形态"], f["养分含量"], 6 if ph is None else ph)
    f["目标产量"] = "450"
    return st


def formula(st, kind):
    bank, f = st["bank"], st["form"]
    form = f["肥料形态"]
    solid = form in SOLID
    Y = fnum(f["目标产量"])
    if Y is None:
        raise Stop("提醒", "请输入目标产量, 必须为不带单位的纯数字！")
    ha = holes(f["行穴距"])
    row = row_spacing(f["行穴距"])
    crop = bank["作物养分"]["花生"]
    needs = []
    for k in NEED_KEYS:
        v = crop.get(k, 0)
        needs.append(0 if v == 0 else round((Y * 15 / 100) * v, 3))
    if needs[0] == 0 or needs[1] == 0 or needs[2] == 0:
        raise Stop("提醒", "缺少100㎏收获物所需要的氮磷钾数据，无法计算施肥配方！")
    pN, pP, pK, pCa, pS, pMg, pB, pFe, pZn, pMn, pCu, pMo, pCl, pCo, pSi = needs
    soil = {}
    for fld, _, _ in SOIL + [("有机质", 0, 0)]:
        v = fnum(f[fld])
        soil[fld] = 0 if v is None else abs(v)
    ph = fnum(f["pH"])
    if ph is None:
        ph = 6.0; f["pH"] = "6.0"
    else:
        ph = abs(ph)
    co = crop[form]
    sp = f["特种肥料"]
    share = (co["根瘤菌供氮比"] if "根瘤菌" in sp else 0)
    if "ARC" in sp:
        share += 0.1
    pN = pN * (1 - share)
    ctype = "百分比(%)" if solid else "克/升"
    cat = bank["肥料养分"][ctype]
    M = 10 * (co["耕层厚度"] / 100) * co["土壤容重"]
    cf = co["校正系数"]
    sup = lambda v, fac: v * M * fac
    sN, sP, sK = sup(soil["有效氮"], cf), sup(soil["有效磷"], cf), sup(soil["有效钾"], cf)
    sCa = sup(soil["有效钙"] * 200.4, 0.04)
    sMg = sup(soil["有效镁"] * 124.5, cf)
    sx = {k: sup(soil[fld], cf) for k, fld in
          [("S", "有效硫"), ("B", "有效硼"), ("Fe", "有效铁"), ("Zn", "有效锌"), ("Mo", "有效钼"), ("Cu", "有效铜"),
           ("Mn", "有效锰"), ("Co", "有效钴")]}
    eCa, eN, eP, eK = co["钙肥利用率"], co["氮肥利用率"], co["磷肥利用率"], co["钾肥利用率"]

    def amount(q, e, c, name, nut):
        if q <= 0:
            return 0
        if not c:
            raise Stop("施肥配方计算终止！", f"{name}:{nut}")
        return q / (e * c) if solid else q * 1000 / (e * c)

    def carry(a, c, e):
        v = a * c * e
        return v if solid else v / 1000

    ca = f["钙肥"]
    if ca not in cat or "养分" not in cat[ca]:
        raise Stop("施肥配方计算终止！", f"{form}肥料数据库无钙肥数据。")
    mg = f["镁肥"]
    keys = lambda n: "".join(cat[n].get("养分", {}).keys())
    if st["mark"] == 0 and pP < sP:
        if "P" in keys(ca):
            for n in st["choices"].get("钙肥", []):
                if n in cat and "P" not in keys(n):
                    f["钙肥"] = n; f["Ca_有效"] = text_get(bank, n, ctype); break
            ca = f["钙肥"]
        if mg in cat and "P" in keys(mg):
            for n in st["choices"].get("镁肥", []):
                if n in cat and "P" not in keys(n) and "Ca" not in keys(n):
                    f["镁肥"] = n; f["Mg_有效"] = text_get(bank, n, ctype); break
            mg = f["镁肥"]
    vCa = contents(f_content(f["Ca_有效"], form))
    Ca = 0
    if ca and sCa < pCa:
        Ca = amount(pCa - sCa, eCa, vCa["Ca"], ca, "Ca")
    # agent
    agent = ""; aP = aN = 0
    ent = cat.get("磷酸脲")
    src = "磷酸脲"
    if ent is None or "养分" not in ent:
        ent = cat.get("磷酸尿"); src = "磷酸尿"
    if ent is None or "养分" not in ent:
        if ph >= 8.0:
            raise Stop("施肥配方计算终止！", "agent")
    else:
        pv = nv = 0
        for k, v in ent["养分"].items():
            if "P" in k: pv = v
            if "N" in k: nv = v
        pv = pv / 100 if pv > 1 else pv
        nv = nv / 100 if nv > 1 else nv
        if ph >= 8.0:
            mu = round(5.0 + (ph - 8.0) * 2.5, 3)
            hh = round((5.0 + (ph - 8.0) * 2.5) * 15, 2)
            agent = f"磷酸脲({text_get(bank, src, ctype)})\n{ntext(hh)}㎏/公顷({ntext(mu)}㎏/亩)"
            aP, aN = hh * pv, hh * nv
    pN = max(0, pN - sN - aN - carry(Ca, vCa["N"], eN))
    pP = max(0, pP - sP - carry(Ca, vCa["P"], eP) - aP)
    pK = max(0, pK - sK - carry(Ca, vCa["K"], eK))
    MgN = MgP = MgK = 0
    rows = dict(复合肥="", 氮肥="", 磷肥="", 钾肥="")
    if kind == 1:
        t = text_get(bank, "硫酸钾复合肥", ctype)
        for c, e in [("氮肥", "N_有效"), ("磷肥", "P_有效"), ("钾肥", "K_有效")]:
            f[c] = "硫酸钾复合肥"; f[e] = t
        vC = contents(f_content(t, form))
        a1 = amount(pN, eN, vC["N"], "硫酸钾复合肥", "N")
        P = amount(pP, eP, vC["P"], "硫酸钾复合肥", "P₂O₅")
        K = amount(pK, eK, vC["K"], "硫酸钾复合肥", "K₂O")
        N = 0.7 * max(a1, P, K)
        rows["复合肥"] = need_text("硫酸钾复合肥", t, N, form, ha, row)
        nN = nP = nK = "硫酸钾复合肥"
        MgN = carry(N, vC["Mg"], 0.5)
        vN, vP, vK = vC, {k: 0 for k in vC}, {k: 0 for k in vC}
        P = K = P  # amounts of P and K kept for folding only
        Pq, Kq = 0, 0
    else:
        if st["mark"] == 0 and (pN == 0 or pP == 0 or pK == 0):
            for c, e in [("氮肥", "N_有效"), ("磷肥", "P_有效"), ("钾肥", "K_有效")]:
                if len(f_content(f[e], form)) > 2:
                    for n in st["choices"].get(c, []):
                        if n in cat and len(cat[n].get("养分", {})) < 3:
                            f[c] = n; f[e] = text_get(bank, n, ctype); break
        vN = contents(f_content(f["N_有效"], form))
        vP = contents(f_content(f["P_有效"], form))
        vK = contents(f_content(f["K_有效"], form))
        N = max(0, amount(pN, eN, vN["N"], f["氮肥"], "N"))
        P = max(0, amount(pP - carry(N, vN["P"], eP), eP, vP["P"], f["磷肥"], "P₂O₅"))
        K = max(0, amount(pK - carry(N, vN["K"], eK) - carry(P, vP["K"], eK), eK, vK["K"], f["钾肥"], "K₂O"))
        N, P, K = round(N, 3), round(P, 3), round(K, 3)
        nN, nP, nK = f["氮肥"], f["磷肥"], f["钾肥"]
        if nN == ca: Ca += N; N = 0
        if nP == ca: Ca += P; P = 0
        if nK == ca: Ca += K; K = 0
        if nP == nN: N += P; P = 0
        if nK == nP: P = K + P; K = 0
        if nK == nN: N = K + N; K = 0
        MgN, MgP, MgK = carry(N, vN["Mg"], eCa), carry(P, vP["Mg"], eCa), carry(K, vK["Mg"], eCa)
        rows["氮肥"] = need_text(nN, f["N_有效"], N, form, ha, row)
        rows["磷肥"] = need_text(nP, f["P_有效"], P, form, ha, row)
        rows["钾肥"] = need_text(nK, f["K_有效"], K, form, ha, row)
    # magnesium
    vMg = contents(f_content(f["Mg_有效"], form))
    pMg = max(0, pMg - sMg - carry(Ca, vCa["Mg"], eCa) - MgN - MgP - MgK)
    Mg = amount(pMg, eCa, vMg["Mg"], mg, "Mg")
    if mg == ca: Ca += Mg; Mg = 0
    if mg == nP: P += Mg; Mg = 0
    if mg == nN: N += Mg; Mg = 0
    if mg == nK: K += Mg; Mg = 0
    rows["钙肥"] = need_text(ca, f["Ca_有效"], Ca, form, ha, row)
    rows["镁肥"] = need_text(mg, f["Mg_有效"], Mg, form, ha, row)
    quick = kind == 1
    trace = {}
    short = {}
    for k, need in [("S", pS), ("B", pB), ("Mo", pMo), ("Fe", pFe), ("Zn", pZn), ("Mn", pMn), ("Cu", pCu)]:
        c, e = COMBO[k]
        cm = f_content(f[e], form)
        cont = cm.get(k, 0)
        net = need - sx[k] - carry(Ca, vCa[k], eCa) - carry(N, vN[k], eN) - (0 if quick else carry(P, vP[k], eP)) \
            - (0 if quick else carry(K, vK[k], eK)) - carry(Mg, vMg[k], eCa)
        net = max(0, net)
        short[k] = net > 0
        if net > 0 and not cont:
            raise Stop("施肥配方计算终止！", f"{f[c]}:{k}")
        a = 0 if net <= 0 else (net / (0.5 * cont) if solid else net * 1000 / (0.5 * cont))
        trace[k] = need_text(f[c], f[e], a, form, ha, row)
    cob = ""
    cm = f_content(f["特种肥料_有效"], form)
    if "Co" in cm:
        net = pCo - sx["Co"] - carry(Ca, vCa["Co"], eCa) - carry(N, vN["Co"], eN) - \
            (0 if quick else carry(P, vP["Co"], eP)) - (0 if quick else carry(K, vK["Co"], eK)) - carry(Mg, vMg["Co"], eCa)
        if net > 0:
            c = cm["Co"]
            if not c:
                raise Stop("施肥配方计算终止！", "Co")
            a = net / (0.5 * c) if solid else net * 1000 / (0.5 * c)
            cob = need_text(f["特种肥料"], f["特种肥料_有效"], a, form, ha, row)
    om = fnum(f["有机质"])
    if om is None: org = "15吨/公顷（1000㎏/亩）"
    elif om <= 10: org = "45吨/公顷（3000㎏/亩）"
    elif om <= 20: org = "30吨/公顷（2000㎏/亩）"
    elif om <= 30: org = "15吨/公顷（1000㎏/亩）"
    else: org = ""
    notes = "该文档推荐的施肥用量为条施在播种沟的用量，如果播种前撒施在垄面再浅旋耕的话，用量增加2～3倍才能达到预期效果。\n"
    notes += "花生对氯敏感，如果土壤不缺氯，不宜使用含氯肥料。\n"
    if ph > 8.5:
        lines = ["该地块属于盐碱地，特别需要避免或减轻盐害，除了施用磷酸脲降盐外，还可以采取如下措施：",
                 "1、土壤监测：定期检测土壤pH值和含盐量（目标pH≤8.5，含盐量＜0.3%）。",
                 "2、抗逆调节：苗期喷施5%氨基寡糖素1000倍液或芸苔素内酯，增强抗盐碱能力。",
                 "3、忌氯肥：避免使用含氯化肥，加重盐害。",
                 "4、采用滴灌或喷灌，避免大水漫灌导致盐分上移。",
                 "5、苗期控水促根下扎，开花下针期和结荚期保持土壤湿润（田间持水量60-70%）。",
                 "6、增施有机肥：每亩施用腐熟农家肥3-5吨或商品有机肥500-800公斤，改善土壤团粒结构，降低盐分。",
                 "7、播种后覆盖地膜或秸秆（厚度5-10厘米），减少水分蒸发，抑制盐分上移。"]
        notes += "\n" + "".join(l + "\n" for l in lines) + "\n" + " " * 8
    if short["B"]:
        notes += "花生是需硼比较多的作物，该地缺硼，施用硼肥能增产。\n"
    if short["Fe"]:
        notes += "花生是需铁比较多的作物，该地缺铁，施用铁肥能增产。\n"
    table = [["肥料类型", "肥料品种、有效成分及用量"]]
    order = [("有机肥", org), ("复合肥", rows["复合肥"]), ("氮肥", rows["氮肥"]), ("磷肥", rows["磷肥"]),
             ("钾肥", rows["钾肥"]), ("钙肥", rows["钙肥"]), ("降碱剂", agent), ("镁肥", rows["镁肥"]),
             ("硫肥", trace["S"]), ("硼肥", trace["B"]), ("钼肥", trace["Mo"]), ("铁肥", trace["Fe"]),
             ("锌肥", trace["Zn"]), ("铜肥", trace["Cu"]), ("锰肥", trace["Mn"]), ("钴肥", cob)]
    table += [[a, b] for a, b in order if b]
    tech = bank.get("施肥技术", {}).get("花生", {}).get(form, "请按常规高产栽培技术施肥。")
    return table, notes, tech, Y


if __name__ == "__main__":
    bank = json.load(open(sys.argv[1], encoding="utf-8"))
    kind = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    for i, rec in enumerate(bank["土壤养分"]):
        st = open_window(bank, i)
        loc = "".join(st["form"][l] for l in LOC)
        try:
            table, notes, tech, Y = formula(st, kind)
            print(json.dumps({"记录": i + 1, "地点": loc, "肥料配方": table, "注意事项": notes}, ensure_ascii=False))
        except Stop as s:
            print(json.dumps({"记录": i + 1, "提醒": {"标题": s.title, "内容": s.text}}, ensure_ascii=False))

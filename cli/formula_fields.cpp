/*
 * Builds one table, from field name to the functions that change a plot's settings, and looks
 * names up in it. A setter writes its text as it stands; a pick can also bring other parts of the
 * request into line, such as the fertiliser panel. The table is filled on the first lookup,
 * drawing on the panel, soil value and location tables. Callers receive pointers into it and run
 * the functions on a PlotSettings, whose record and request are changed in place.
 */
#include "cli/formula_fields.h"

#include <algorithm>
#include <map>
#include <utility>

#include "cli/cli.h"
#include "core/model/fertilizer_form.h"
#include "core/model/locations.h"
#include "core/model/number_text.h"
#include "core/model/nutrient_text.h"
#include "core/model/soil_values.h"

namespace sendrilo::cli {

namespace {

bool listed(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

[[noreturn]] void not_listed(const std::string& field, const std::string& text,
                             const std::vector<std::string>& known) {
    throw UsageError("“" + field + "”的下拉列表中没有“" + text + "”；可选：" +
                     (known.empty() ? std::string("（空）") : name_list(known)));
}

// The panel made again for the request's content type.
void settings_follow(PlotSettings& p) {
    FormulaRequest& r = p.request;
    // The old choice is passed in while the new one is worked out, then overwritten by the result.
    // The content type must already be set in the request.
    r.choice = 默认肥料(p.bank, r.作物, r.养分含量, choice_soil(p.bank, r.作物, p.record), &r.choice);
}

FormulaField setter(FieldSetter set) {
    FormulaField f;
    f.set = std::move(set);
    return f;
}
// A field whose drop-down pick writes the text as --set does.
FormulaField same_for_pick(FieldSetter set) {
    FormulaField f = setter(std::move(set));
    f.pick = f.set;
    return f;
}

// The form and the content type: a pick of one makes the other follow and the panel be made
// again for the content type.
FormulaField following(std::string FormulaRequest::*own, std::string FormulaRequest::*other,
                       const char* (*follows)(const std::string&),
                       const std::vector<std::string>& choices) {
    // --set changes only this member; the other one and the panel stay as they were.
    FormulaField f = setter([own](PlotSettings& p, const std::string& t) { p.request.*own = t; });
    // The panel is made last because it depends on 养分含量, which is one of the two members written
    // just before.
    f.pick = [own, other, follows](PlotSettings& p, const std::string& t) {
        p.request.*own = t;
        p.request.*other = follows(t);
        settings_follow(p);
    };
    // Only the address is kept, so the list must outlive the field table; a temporary would
    // dangle.
    f.fixed_choices = &choices;
    return f;
}

std::map<std::string, FormulaField, std::less<>> make_fields() {
    std::map<std::string, FormulaField, std::less<>> fields;

    FormulaField& yield = fields["目标产量"] = same_for_pick(
        [](PlotSettings& p, const std::string& t) { p.request.目标产量 = read_number(t); });
    // The list depends on the crop, so it can't be a fixed_choices pointer and is looked up for
    // each plot.
    yield.check_pick = [](const PlotSettings& p, const std::string& t) {
        const auto choices = target_yield_choices(p.request.作物);
        if (!listed(choices, t))
            throw UsageError("“目标产量”的下拉列表中没有“" + t + "”；可选：" + name_list(choices));
    };
    FormulaField& spacing = fields["行穴距"] =
        same_for_pick([](PlotSettings& p, const std::string& t) { p.request.行穴距 = t; });
    spacing.fixed_choices = &spacing_choices();

    fields["肥料形态"] = following(&FormulaRequest::肥料形态, &FormulaRequest::养分含量,
                                   content_type_of, fertilizer_form_choices());
    fields["养分含量"] = following(&FormulaRequest::养分含量, &FormulaRequest::肥料形态, form_of,
                                   content_type_choices());

    // Each slot yields two fields, the fertiliser's name and its content. Index i is used on both
    // this table and the request's panel, so the two must keep the same order and length.
    const auto& panel = fertilizer_panel();
    for (std::size_t i = 0; i < panel.size(); ++i) {
        const PanelSlot& slot = panel[i];
        FormulaField& combo = fields[slot.combo] = setter(
            [i](PlotSettings& p, const std::string& t) { p.request.choice.panel[i].肥料 = t; });
        combo.slot = i;
        if (!slot.nutrient) {
            combo.pick = [](PlotSettings& p, const std::string& t) {
                toggle_special_fertilizer(p.request.choice, t, p.bank, p.request.养分含量);
                p.request.人工选择 = true;
            };
            combo.fixed_choices = &special_fertilizer_choices();
        } else {
            // Unlike --set, a pick also looks up the content text for the name and marks the
            // choice as made by hand.
            combo.pick = [i](PlotSettings& p, const std::string& t) {
                pick_fertilizer(p.request.choice, i, t,
                                catalogue_content_text(p.bank, t, p.request.养分含量));
                p.request.人工选择 = true;
            };
            // The drop-down leaves out what would push the soil's pH the wrong way; a name
            // asked for by hand is still a fertiliser the catalogue knows, so it is picked as
            // the user could type it.
            combo.check_pick = [i, &slot](const PlotSettings& p, const std::string& t) {
                // Two lists are tried: the plot's own drop-down, then the catalogue's list for
                // this slot. The error names the catalogue's list, or the drop-down when the
                // catalogue has none.
                const std::vector<std::string>& shown = p.request.choice.panel[i].choices;
                if (listed(shown, t)) return;
                auto known =
                    sort_catalogue(p.bank.catalogue(list_catalogue_type(p.request.养分含量)))
                        .*(slot.list);
                if (listed(known, t)) return;
                not_listed(slot.combo, t, known.empty() ? shown : known);
            };
        }
        fields[slot.content] = setter(
            [i](PlotSettings& p, const std::string& t) { p.request.choice.panel[i].养分 = t; });
        fields[slot.content].slot = i;
    }

    for (const SoilValueInfo& v : soil_value_table()) {
        // v is captured by reference, so soil_value_table() must give a table that lasts as long
        // as the fields.
        FormulaField& soil = fields[v.field] = setter(
            [&v](PlotSettings& p, const std::string& t) { p.record.value(v) = SoilValue::of_text(t); });
        soil.soil = &v;
    }

    const auto& levels = location_levels();
    for (std::size_t l = 0; l < levels.size(); ++l) {
        FormulaField& location = fields[levels[l]] =
            setter([l](PlotSettings& p, const std::string& t) { p.record.地点[l] = t; });
        location.no_pick = "--pick：地点字段“" + levels[l] + "”用于查找记录，请用 --where " +
                           levels[l] + "=文本 选择记录";
    }

    // Runs last, when it is known which fields have a pick. Slot contents and soil values get this
    // general text; locations keep the one set above.
    for (auto& [name, field] : fields)
        if (!field.pick && field.no_pick.empty())
            field.no_pick = "--pick：字段“" + name + "”没有下拉列表，请用 --set";
    return fields;
}

}  // namespace

const FormulaField* formula_field(std::string_view name) {
    // Built once, on first use, and kept until exit, so the returned pointers stay valid.
    static const auto fields = make_fields();
    auto it = fields.find(name);
    return it == fields.end() ? nullptr : &it->second;
}

}  // namespace sendrilo::cli

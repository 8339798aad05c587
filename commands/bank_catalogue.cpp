/*
 * Sits between callers and the data bank's catalogue: reading sorts it or renders one entry as
 * text, and saving parses the text before anything is changed.
 */
#include "commands/bank_catalogue.h"

#include "core/formula/formula_request.h"
#include "core/model/nutrient_text.h"

namespace sendrilo {

FertilizerLists fertilizer_lists(AppState& state, const std::string& content_type) {
    state.bank.fill_catalogue_defaults(content_type);
    return sort_catalogue(state.bank.catalogue(content_type));
}

std::string content_text_of(const AppState& state, const std::string& name,
                            const std::string& content_type) {
    return catalogue_content_text(state.bank.content(), name, content_type);
}

std::string save_content_text(AppState& state, const std::string& name, const std::string& text,
                              const std::string& content_type) {
    ContentText read = read_content_text(text, content_type);
    if (!read.error.empty()) return read.error;
    // Reached only once the text has been read, so a rejected text leaves the catalogue as it was.
    // An existing object entry keeps its other fields.
    Json& catalogue = state.bank.edit_catalogue(content_type);
    if (!catalogue.contains(name) || !catalogue[name].is_object()) catalogue[name] = Json::object();
    catalogue[name]["养分"] = std::move(read.nutrients);
    return "";
}

}  // namespace sendrilo

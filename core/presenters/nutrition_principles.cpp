// The button "施肥原理" on its own: it needs the shipped-file lookup of start-up.
#include "core/databank/startup.h"
#include "core/presenters/formula.h"

namespace sendrilo {

void open_nutrition_notes(WorkWindow& w) {
    if (auto doc = find_asset(w.state, "作物营养特点和施肥原理.docx"))
        w.dialogs.open_with_desktop(*doc);
}

}  // namespace sendrilo

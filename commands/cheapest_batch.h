#pragma once
// The cheapest choice over a batch of plots, the searches running ahead of the batch on a thread
// of their own where they may.

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "core/formula/batch_formula.h"
#include "core/formula/cheapest_formula.h"

namespace sendrilo {

// A batch with each plot's cheapest choice, one rule for the window and the command line: the
// request `plain` makes for a plot is searched (the slots in `fixed` keep theirs), and the
// documents' cost line says so.
class CheapestBatch {
  public:
    CheapestBatch(PlotRequest plain, const BankContent& bank, const std::array<bool, 13>& fixed);
    ~CheapestBatch();
    // The requests to run; this object outlives the batch. Given the record positions the batch
    // will ask for, in its order, the searches run ahead on a second thread while the batch
    // computes and writes the plot before (`plain` is then called there alone, one plot at a
    // time, and the bank must not change meanwhile); a plot asked out of that order is searched
    // when asked.
    PlotRequest requests(std::vector<std::size_t> ahead = {});
    // `output` handed each document with the cost line of its plot's search.
    BatchOutput marked(BatchOutput output) const;
    // The search of the plot asked for last; none when its request failed.
    const std::optional<CheapestFormula>& last() const { return last_; }

  private:
    class Ahead;
    CheapestFormula search(SoilRecord& record);

    PlotRequest plain_;
    const BankContent& bank_;
    std::array<bool, 13> fixed_;
    std::optional<CheapestFormula> last_;
    std::unique_ptr<CheapestCache> cache_;
    std::unique_ptr<Ahead> ahead_;
};

}  // namespace sendrilo

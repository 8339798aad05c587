#include "commands/cheapest_batch.h"

#include <sched.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace sendrilo {

namespace {

// The processors this process may run on (fewer than the machine's when pinned).
unsigned processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

}  // namespace

// The searches of the plots a batch will ask for, made in its order on a thread of their own.
class CheapestBatch::Ahead {
  public:
    struct Plot {
        SoilRecord asked;   // the plot's record as the batch reads it
        SoilRecord record;  // as its request left it
        std::optional<CheapestFormula> found;
        std::exception_ptr error;
    };

    Ahead(CheapestBatch& batch, std::vector<std::size_t> positions)
        : positions_(std::move(positions)), thread_([this, &batch] { run(batch); }) {}
    ~Ahead() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // The next plot's search; nothing once every plot was handed over.
    std::optional<Plot> next() {
        std::unique_lock lock(mutex_);
        if (ready_.empty() && !done_) {
            taker_waits_ = true;
            changed_.wait(lock, [&] { return ready_.size() >= kWake || done_; });
            taker_waits_ = false;
        }
        if (ready_.empty()) return std::nullopt;
        Plot plot = std::move(ready_.front());
        ready_.pop_front();
        const bool wake = maker_waits_ && ready_.size() <= kAhead - kWake;
        lock.unlock();
        if (wake) changed_.notify_all();
        return plot;
    }

  private:
    // Enough to ride over a slow document without holding many requests; a waiting thread is
    // woken for several plots at once (waking it costs more than a search).
    static constexpr std::size_t kAhead = 64, kWake = 16;

    void run(CheapestBatch& batch) {
        for (std::size_t i : positions_) {
            {
                std::unique_lock lock(mutex_);
                if (ready_.size() >= kAhead && !stop_) {
                    maker_waits_ = true;
                    changed_.wait(lock, [&] { return ready_.size() <= kAhead - kWake || stop_; });
                    maker_waits_ = false;
                }
                if (stop_) break;
            }
            const RecordTable* records = soil_records(batch.bank_);
            if (!records || i >= records->size()) break;
            Plot plot;
            plot.asked = soil_record((*records)[i]);
            plot.record = plot.asked;
            try {
                plot.found = batch.search(plot.record);
            } catch (...) {
                plot.error = std::current_exception();
            }
            bool wake = false;
            {
                std::lock_guard lock(mutex_);
                ready_.push_back(std::move(plot));
                wake = taker_waits_ && ready_.size() >= kWake;
            }
            if (wake) changed_.notify_all();
        }
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
    }

    const std::vector<std::size_t> positions_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Plot> ready_;
    bool stop_ = false, done_ = false;
    bool taker_waits_ = false, maker_waits_ = false;
    std::thread thread_;  // last: it starts once the rest is made
};

CheapestBatch::CheapestBatch(PlotRequest plain, const BankContent& bank,
                             const std::array<bool, 13>& fixed)
    : plain_(std::move(plain)),
      bank_(bank),
      fixed_(fixed),
      cache_(std::make_unique<CheapestCache>()) {}

CheapestBatch::~CheapestBatch() = default;

CheapestFormula CheapestBatch::search(SoilRecord& record) {
    const FormulaRequest r = plain_(record);
    return 最低成本配方(record, r, bank_, fixed_, cache_.get());
}

PlotRequest CheapestBatch::requests(std::vector<std::size_t> ahead) {
    ahead_.reset();
    // On one processor the second thread would only add its waits.
    if (ahead.size() > 1 && processors() > 1)
        ahead_ = std::make_unique<Ahead>(*this, std::move(ahead));
    return [this](SoilRecord& record) {
        last_.reset();
        if (ahead_) {
            std::optional<Ahead::Plot> plot = ahead_->next();
            if (plot && plot->asked == record) {
                if (plot->error) std::rethrow_exception(plot->error);
                record = std::move(plot->record);
                last_ = std::move(plot->found);
                return last_->request;
            }
            // Asked out of order: from here on each plot is searched when asked.
            ahead_.reset();
        }
        last_ = search(record);
        return last_->request;
    };
}

BatchOutput CheapestBatch::marked(BatchOutput output) const {
    return [this, output = std::move(output)](const BatchPlot& plot,
                                              const FormulaDocument* document) {
        if (!last_ || !document) return output(plot, document);
        const FormulaDocument marked = cheapest_document(*document, *last_);
        return output(plot, &marked);
    };
}

}  // namespace sendrilo

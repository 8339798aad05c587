/*
 * Designs compound blend grades for many plots, assigns plots to them, and reads, writes and looks
 * up saved designs. fit_grade is the core: it finds the rates on the 0.5 kg grid that meet one
 * need with the least excess, and both the search and the final assignment go through it.
 * design_blends clusters the needs, picks a grade for each cluster and improves the grades by
 * local search, with Designer giving the costs. A saved design carries a scope of location levels;
 * saved_blend_for finds the design for a record, gets the plot's need from a formula run and
 * returns the rates.
 */
#include "core/formula/blends.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include "core/model/fertilizer_form.h"
#include "core/model/locations.h"
#include "core/model/number_text.h"

namespace sendrilo {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Rates are rounded up to 0.5 kg; a need met to this much is met (it is the last bits of a
// division, far below any scale's reading).
constexpr double kRoundSlack = 1e-9;

// 66.67 becomes 67 and 53.33 becomes 53.5. The slack keeps 53.5 plus a last-bit error from
// climbing to 54; zero, negative and NaN input gives 0.
double ceil_half(double x) {
    if (!(x > 0)) return 0;
    return std::ceil(x * 2 - kRoundSlack) / 2;
}

using Triple = std::array<double, 3>;

Triple triple(const NutrientNeed& n) { return {n.N, n.P2O5, n.K2O}; }
Triple triple(const BlendGrade& g) {
    return {double(g.N), double(g.P2O5), double(g.K2O)};
}

// An infinite excess marks a grade that cannot meet the need; the rates mean nothing then.
struct Fit {
    double rate = 0, top = 0, excess = kInf;
};

// The least excess of grade `g` (percent), with top-dressing `t` (percent) when given, for the
// need `n` (kg per mu): rates on the 0.5 kg grid meeting every nutrient.
Fit fit_grade(const Triple& g, const Triple* t, const Triple& n) {
    const double need = n[0] + n[1] + n[2];
    Fit best;
    // Without top-dressing the scarcest nutrient sets the rate. For a need of 10, 5 and 8 kg,
    // grade 15-15-15 asks 66.67, 33.33 and 53.33 kg, so the rate is 67 kg; that carries 30.15 kg
    // of nutrients against 23 needed, an excess of 7.15.
    if (!t) {
        double r = 0;
        for (int i = 0; i < 3; ++i) {
            if (!(n[i] > 0)) continue;
            // A needed nutrient that the grade lacks cannot be met at any rate.
            if (g[i] <= 0) return best;
            r = std::max(r, n[i] * 100 / g[i]);
        }
        best.rate = ceil_half(r);
        best.excess = best.rate * (g[0] + g[1] + g[2]) / 100 - need;
        return best;
    }
    // The nutrients the top-dressing lacks bound the blend's rate from below.
    double r_lo = 0;
    for (int i = 0; i < 3; ++i) {
        if (!(n[i] > 0) || (*t)[i] > 0) continue;
        if (g[i] <= 0) return best;
        r_lo = std::max(r_lo, n[i] * 100 / g[i]);
    }
    const double G = g[0] + g[1] + g[2], T = (*t)[0] + (*t)[1] + (*t)[2];
    // The top-dressing that closes the largest gap left at blend rate r. It starts from 0, so a
    // surplus asks for none.
    auto top_for = [&](double r) {
        double s = 0;
        for (int i = 0; i < 3; ++i)
            if ((*t)[i] > 0) s = std::max(s, (100 * n[i] - r * g[i]) / (*t)[i]);
        return s;
    };
    // The continuous bound is convex in r: once it is past its low point and no better than the
    // best found, no larger rate can do better.
    auto bound = [&](double r) { return (r * G + top_for(r) * T) / 100 - need; };
    // The same need with a 46-0-0 top-dressing starts at 53.5 kg, set by K₂O. N then lacks 1.975
    // kg, which takes 4.5 kg of top-dressing, and the excess is 3.145. At 54 kg it is 3.37, and
    // the bound there, 3.2, is already above 3.145 and rising, so the loop ends. The step cap ends
    // a search that meets no other stop.
    for (double r = ceil_half(r_lo), steps = 0; steps < 4000; r += 0.5, ++steps) {
        const double s = ceil_half(top_for(r));
        const double e = (r * G + s * T) / 100 - need;
        // On a tie the later, larger blend rate wins, which means less top-dressing. Clamping
        // removes a negative last-bit excess.
        if (e <= best.excess + 1e-12) best = {r, s, std::max(e, 0.0)};
        // With no top-dressing left to save, more blend only adds excess.
        if (s == 0) break;
        const double f = bound(r);
        if (f >= best.excess - 1e-12 && bound(r + 0.5) >= f) break;
        if (G <= 0) break;  // an empty grade: the top-dressing alone
    }
    return best;
}

// Runs f(i) for i in [0, n) on up to `threads` threads.
template <class F>
void parallel_for(std::size_t n, unsigned threads, F&& f) {
    // Never more threads than items, and at least one, so n = 0 takes the plain loop and does
    // nothing.
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(n)));
    if (threads <= 1) {
        for (std::size_t i = 0; i < n; ++i) f(i);
        return;
    }
    // Each fetch_add hands out an index once, so items go to whichever thread is free. f must
    // therefore bear running at the same time for different i.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < n;) f(i);
        });
    // The calling thread works too, which is why the pool holds one thread fewer.
    for (std::size_t i; (i = next.fetch_add(1)) < n;) f(i);
    // Joined before returning, as the workers use `next` and `f` by reference.
    for (auto& th : pool) th.join();
}

// A plot no grade can meet costs this much per 亩 in the search, so that meeting every plot
// comes before less excess.
constexpr double kUnmetCost = 1e6;

// The designer's view of the plots.
class Designer {
  public:
    // Keeps a reference to the settings, so these must outlive the designer. Needs and areas are
    // stored under the plots' own indexes.
    Designer(const std::vector<PlotNeed>& plots, const BlendSettings& s, unsigned threads)
        : s_(s), threads_(threads) {
        if (s.topdress) {
            top_ = triple(s.topdress->content_percent);
            int carried = 0;
            for (int i = 0; i < 3; ++i)
                if (top_[i] > 0) {
                    ++carried;
                    single_top_ = i;
                }
            if (carried != 1) single_top_ = -1;
        }
        for (const PlotNeed& p : plots) {
            need_.push_back(triple(p.need));
            // A plot with no positive area weighs nothing in the sums.
            area_.push_back(p.area > 0 ? p.area : 0);
        }
    }

    // min(limit, cost(p, g)), without the exact fit where the continuous optimum already reaches
    // the limit: with a top-dressing of one nutrient that optimum is the blend at its least rate.
    double capped(std::size_t p, const Triple& g, double limit) const {
        if (single_top_ >= 0) {
            const Triple& n = need_[p];
            double r = 0;
            for (int i = 0; i < 3; ++i) {
                if (!(n[i] > 0) || i == single_top_) continue;
                if (g[i] <= 0) return std::min(limit, area_[p] * kUnmetCost);
                r = std::max(r, n[i] * 100 / g[i]);
            }
            // Each further kg of blend replaces top-dressing for nutrient t only, and by no more
            // nutrient than the blend itself brings, so the least rate gives the lowest unrounded
            // excess. Rounding up only adds to it, which makes `least` a lower bound on the exact
            // cost per mu.
            const int t = single_top_;
            const double s = std::max(0.0, (100 * n[t] - r * g[t]) / top_[t]);
            const double least = (r * (g[0] + g[1] + g[2]) + s * top_[t]) / 100 - (n[0] + n[1] + n[2]);
            if (area_[p] * least >= limit) return limit;
        }
        return std::min(limit, cost(p, g));
    }

    // Excess in kg over the whole plot, or the fixed penalty per mu when the grade cannot meet the
    // need.
    double cost(std::size_t p, const Triple& g) const {
        const Fit f = fit_grade(g, s_.topdress ? &top_ : nullptr, need_[p]);
        return area_[p] * (std::isinf(f.excess) ? kUnmetCost : f.excess);
    }
    std::vector<double> costs(const Triple& g) const {
        std::vector<double> c(need_.size());
        for (std::size_t p = 0; p < c.size(); ++p) c[p] = cost(p, g);
        return c;
    }
    std::size_t size() const { return need_.size(); }

    // The candidate with the least Σ min(other_p, cost(p, g)) over `subset` (all plots when
    // empty), the earliest on a tie. Candidates are tried in the given order; a sum past the best
    // found stops early.
    std::pair<std::size_t, double> best_of(const std::vector<Triple>& candidates,
                                           const std::vector<double>& other,
                                           const std::vector<std::size_t>* subset,
                                           std::atomic<bool>* cancel = nullptr) const {
        std::mutex m;
        double best = kInf;
        std::size_t best_i = candidates.size();
        std::atomic<double> bound{kInf};
        parallel_for(candidates.size(), threads_, [&](std::size_t c) {
            if (cancel && cancel->load(std::memory_order_relaxed)) return;
            double sum = 0;
            // Read once per candidate. An older, higher bound only costs time, since the bound
            // never rises.
            const double limit = bound.load(std::memory_order_relaxed);
            const std::size_t n = subset ? subset->size() : need_.size();
            for (std::size_t j = 0; j < n; ++j) {
                const std::size_t p = subset ? (*subset)[j] : j;
                sum += capped(p, candidates[c], other[p]);
                // Strictly greater, so a candidate that ties the best goes on to the lock, where
                // the lower index wins; the outcome does not depend on thread timing or count.
                if (sum > limit) return;
            }
            std::lock_guard<std::mutex> lock(m);
            if (sum < best || (sum == best && c < best_i)) {
                best = sum;
                best_i = c;
                bound.store(best, std::memory_order_relaxed);
            }
        });
        // With no candidates the index equals the list's size; callers check for that before using
        // it.
        return {best_i, best};
    }

    const Triple& need(std::size_t p) const { return need_[p]; }
    double area(std::size_t p) const { return area_[p]; }
    unsigned threads() const { return threads_; }

  private:
    const BlendSettings& s_;
    unsigned threads_;
    Triple top_{};
    int single_top_ = -1;  // the one nutrient the top-dressing carries, if only one
    std::vector<Triple> need_;
    std::vector<double> area_;
};

Triple proportion(const Triple& n) {
    const double t = n[0] + n[1] + n[2];
    // A zero need has no proportions and sits at the origin.
    if (!(t > 0)) return {0, 0, 0};
    return {n[0] / t, n[1] / t, n[2] / t};
}

double distance2(const Triple& a, const Triple& b) {
    double d = 0;
    for (int i = 0; i < 3; ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
    return d;
}

// Weighted k-means on the needs' proportions, started from the farthest points; each plot's
// cluster.
std::vector<int> cluster(const Designer& d, int m) {
    const std::size_t n = d.size();
    std::vector<Triple> prop(n);
    for (std::size_t p = 0; p < n; ++p) prop[p] = proportion(d.need(p));
    std::vector<Triple> centre;
    // The weighted mean first, then each time the plot farthest from every centre.
    Triple mean{};
    double w = 0;
    for (std::size_t p = 0; p < n; ++p) {
        for (int i = 0; i < 3; ++i) mean[i] += d.area(p) * prop[p][i];
        w += d.area(p);
    }
    if (w > 0)
        for (double& v : mean) v /= w;
    centre.push_back(mean);
    std::vector<double> near(n, kInf);
    while (static_cast<int>(centre.size()) < m) {
        std::size_t far = 0;
        double far_d = -1;
        for (std::size_t p = 0; p < n; ++p) {
            // Only the newest centre needs comparing: `near` already holds the least distance to
            // the earlier ones.
            near[p] = std::min(near[p], distance2(prop[p], centre.back()));
            // Weighted by area, so a small odd plot draws a centre less readily than a large one.
            if (near[p] * d.area(p) > far_d) {
                far_d = near[p] * d.area(p);
                far = p;
            }
        }
        centre.push_back(n ? prop[far] : mean);
    }
    std::vector<int> of(n, 0);
    for (int round = 0; round < 30; ++round) {
        bool moved = false;
        for (std::size_t p = 0; p < n; ++p) {
            int best = 0;
            for (int c = 1; c < m; ++c)
                if (distance2(prop[p], centre[c]) < distance2(prop[p], centre[best])) best = c;
            moved |= best != of[p];
            of[p] = best;
        }
        std::vector<Triple> sum(m, Triple{});
        std::vector<double> weight(m, 0);
        for (std::size_t p = 0; p < n; ++p) {
            for (int i = 0; i < 3; ++i) sum[of[p]][i] += d.area(p) * prop[p][i];
            weight[of[p]] += d.area(p);
        }
        // A cluster without weight keeps its old centre; dividing by zero would spoil it.
        for (int c = 0; c < m; ++c)
            if (weight[c] > 0)
                for (int i = 0; i < 3; ++i) centre[c][i] = sum[c][i] / weight[c];
        // All plots start in cluster 0, so the first round may report no move although the centres
        // have just shifted; a second round is needed to settle it.
        if (!moved && round > 0) break;
    }
    return of;
}

// Each nutrient is either absent or at least kMinDeclared, and the total lies within the settings'
// limits. With limits 25 and 45, 20-20-20 fails on its total of 60.
bool allowed(const BlendSettings& s, int n, int p, int k) {
    auto declared = [](int v) { return v == 0 || v >= kMinDeclared; };
    const int t = n + p + k;
    return n >= 0 && p >= 0 && k >= 0 && declared(n) && declared(p) && declared(k) &&
           t >= s.total_min && t <= s.total_max && t > 0;
}

}  // namespace

std::string grade_text(const BlendGrade& g, bool chloride) {
    std::string t = number_text(g.N) + "-" + number_text(g.P2O5) + "-" + number_text(g.K2O);
    if (chloride && g.chloride_free) t += "（无氯）";
    return t;
}

std::optional<BlendGrade> read_grade(const std::string& text) {
    // Full-width and typographic dashes read as "-".
    std::string s;
    // A typographic dash takes several bytes in UTF-8, so the whole sequence is replaced and
    // skipped at once; other bytes are copied as they are.
    for (std::size_t i = 0; i < text.size();) {
        bool dash = false;
        for (std::string_view d : {"－", "—", "–"})
            if (std::string_view(text).substr(i, d.size()) == d) {
                s += '-';
                i += d.size();
                dash = true;
                break;
            }
        if (!dash) s += text[i++];
    }
    std::array<int, 3> v{};
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        // The third part runs to the end of the text. "20-0-15" gives 20, 0 and 15.
        std::size_t end = i < 2 ? s.find('-', start) : s.size();
        if (end == std::string::npos) return std::nullopt;
        auto x = read_number(std::string_view(s).substr(start, end - start));
        if (!x || *x < 0 || *x > 100 || *x != std::floor(*x)) return std::nullopt;
        v[i] = static_cast<int>(*x);
        start = end + 1;
    }
    if (v[0] + v[1] + v[2] > 100 || v[0] + v[1] + v[2] == 0) return std::nullopt;
    // The chloride flag is not read from the text; a caller that needs it sets it afterwards.
    return BlendGrade{v[0], v[1], v[2], false};
}

BlendAssignment assign_blend(const BlendDesign& design, const NutrientNeed& need) {
    BlendAssignment out;
    const Triple n = triple(need);
    Triple t{};
    if (design.topdress) t = triple(design.topdress->content_percent);
    double best = kInf;
    for (std::size_t i = 0; i < design.grades.size(); ++i) {
        const Fit f = fit_grade(triple(design.grades[i]), design.topdress ? &t : nullptr, n);
        // An infinite excess never beats `best`, so a need that no grade meets leaves the default
        // assignment, which callers recognise by a negative grade. On a tie the earlier grade
        // stays.
        if (f.excess < best - 1e-12) {
            best = f.excess;
            out = {static_cast<int>(i), f.rate, f.top, f.excess};
        }
    }
    return out;
}

std::vector<BlendGrade> allowed_grades(const BlendSettings& s) {
    std::vector<BlendGrade> out;
    // Grades come out by rising N, then P₂O₅, then K₂O. The inner loops stop at the largest total;
    // for 45 that leaves 17296 combinations to test.
    for (int n = 0; n <= s.total_max; ++n)
        for (int p = 0; n + p <= s.total_max; ++p)
            for (int k = 0; n + p + k <= s.total_max; ++k)
                if (allowed(s, n, p, k)) out.push_back({n, p, k, s.chloride_free});
    return out;
}

BlendResult assign_all(const BlendDesign& design, const std::vector<PlotNeed>& plots) {
    BlendResult r;
    r.design = design;
    r.assignments.reserve(plots.size());
    for (const PlotNeed& p : plots) {
        BlendAssignment a = assign_blend(design, p.need);
        // Counted for unmet plots too, while the excess is summed only over met ones.
        r.need_total += p.area * p.need.total();
        if (a.grade < 0)
            ++r.unmet;
        else
            r.excess_total += p.area * a.excess;
        r.assignments.push_back(a);
    }
    return r;
}

BlendResult design_blends(const std::vector<PlotNeed>& plots, const BlendSettings& settings,
                          const BlendProgress& progress, unsigned threads) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    BlendSettings s = settings;
    s.k = std::clamp(s.k, 1, kMaxGrades);
    for (BlendGrade& g : s.fixed) g.chloride_free = s.chloride_free;
    BlendDesign design;
    design.grades = s.fixed;
    design.topdress = s.topdress;
    design.chloride_free = s.chloride_free;
    // The number of grades left to design. With none left, the fixed ones are only assigned.
    const int m = s.k - static_cast<int>(s.fixed.size());
    // Each way out goes through here, so a result has its assignments even when cancelled; the
    // grades searched so far are then left out and only the fixed ones count.
    auto finish = [&](bool cancelled) {
        BlendResult r = assign_all(design, plots);
        r.cancelled = cancelled;
        return r;
    };
    if (m <= 0 || plots.empty()) return finish(false);

    const std::vector<BlendGrade> grid = allowed_grades(s);
    if (grid.empty()) return finish(false);
    std::vector<Triple> all;
    for (const BlendGrade& g : grid) all.push_back(triple(g));

    Designer d(plots, s, threads);
    std::atomic<bool> cancel{false};
    auto report = [&](double done) {
        if (progress && !progress(done)) cancel = true;
        return !cancel;
    };

    // What the fixed grades give each plot.
    // A plot none of them meets counts as worse than unmet by any grade.
    std::vector<double> fixed_cost(d.size());
    // For 10 mu this starts at 1e8, while a grade that fails the plot costs 1e7.
    for (std::size_t p = 0; p < d.size(); ++p) fixed_cost[p] = d.area(p) * kUnmetCost * 10;
    for (const BlendGrade& g : s.fixed) {
        const Triple t = triple(g);
        for (std::size_t p = 0; p < d.size(); ++p) fixed_cost[p] = std::min(fixed_cost[p], d.cost(p, t));
    }

    // The candidates nearest in proportion first: the best is found early and the rest stop
    // early.
    auto ordered_near = [&](const Triple& centre) {
        std::vector<std::pair<double, std::size_t>> order;
        for (std::size_t i = 0; i < all.size(); ++i)
            order.push_back({distance2(proportion(all[i]), centre), i});
        // Pairs sort by distance and then by index, so equal distances keep the grid's order and
        // the result is repeatable.
        std::sort(order.begin(), order.end());
        std::vector<Triple> c;
        std::vector<std::size_t> index;
        for (auto& [dist, i] : order) {
            c.push_back(all[i]);
            index.push_back(i);
        }
        return std::pair{c, index};
    };

    std::vector<Triple> chosen;
    if (m == 1) {
        // Exact: every allowed grade against the fixed ones' best.
        Triple mean{};
        for (std::size_t p = 0; p < d.size(); ++p)
            for (int i = 0; i < 3; ++i) mean[i] += d.area(p) * d.need(p)[i];
        auto [cands, index] = ordered_near(proportion(mean));
        auto [best, sum] = d.best_of(cands, fixed_cost, nullptr, &cancel);
        if (cancel) return finish(true);
        // `best` points into the sorted candidates, and `index` leads back to the grid.
        if (best < cands.size()) design.grades.push_back(grid[index[best]]);
        return finish(false);
    }

    // Clusters of the needs' proportions, each one's best grade on its own plots.
    const std::vector<int> of = cluster(d, m);
    for (int c = 0; c < m; ++c) {
        if (!report(0.3 * c / m)) return finish(true);
        std::vector<std::size_t> members;
        Triple mean{};
        for (std::size_t p = 0; p < d.size(); ++p)
            if (of[p] == c) {
                members.push_back(p);
                for (int i = 0; i < 3; ++i) mean[i] += d.area(p) * d.need(p)[i];
            }
        auto [cands, index] = ordered_near(proportion(mean));
        // Grades already chosen are not offered twice.
        std::vector<Triple> fresh;
        for (const Triple& t : cands) {
            bool taken = std::find(chosen.begin(), chosen.end(), t) != chosen.end();
            for (const BlendGrade& g : s.fixed) taken |= triple(g) == t;
            if (!taken) fresh.push_back(t);
        }
        // An empty subset would make each sum 0 and let the first candidate win, so an empty
        // cluster searches over all plots instead.
        auto [best, sum] = d.best_of(fresh, fixed_cost, members.empty() ? nullptr : &members, &cancel);
        if (cancel) return finish(true);
        if (best < fresh.size()) chosen.push_back(fresh[best]);
    }

    // Local search: move one designed grade at a time to the best of its neighbours (or, when
    // none improves, to the best grade anywhere given the others) while the total falls.
    std::vector<std::vector<double>> cost;
    // cost[j][p] belongs to chosen[j]; code that replaces a grade must renew its row as well, or
    // the totals below go wrong.
    for (const Triple& g : chosen) cost.push_back(d.costs(g));
    // What each plot costs without grade j: the least among the fixed grades and the other chosen
    // ones.
    auto others = [&](std::size_t j) {
        std::vector<double> o = fixed_cost;
        for (std::size_t i = 0; i < chosen.size(); ++i)
            if (i != j)
                for (std::size_t p = 0; p < o.size(); ++p) o[p] = std::min(o[p], cost[i][p]);
        return o;
    };
    auto total_with = [&](const std::vector<double>& o, std::size_t j) {
        double sum = 0;
        for (std::size_t p = 0; p < o.size(); ++p) sum += std::min(o[p], cost[j][p]);
        return sum;
    };
    auto taken = [&](const Triple& t) {
        if (std::find(chosen.begin(), chosen.end(), t) != chosen.end()) return true;
        for (const BlendGrade& g : s.fixed)
            if (triple(g) == t) return true;
        return false;
    };
    bool jumped_all = false;
    for (int round = 0; round < 200; ++round) {
        // The clusters took the first 30 %. The rest is spread over 40 rounds, so round 20 shows
        // 0.65, and rounds from 40 on stay at 1.
        if (!report(0.3 + 0.7 * std::min(1.0, round / 40.0))) return finish(true);
        bool improved = false;
        for (std::size_t j = 0; j < chosen.size(); ++j) {
            const std::vector<double> o = others(j);
            const double now = total_with(o, j);
            std::vector<Triple> near;
            const Triple& g = chosen[j];
            // Up to 2 percent either way per nutrient: at most 124 neighbours, fewer once the
            // limits and the grades already in use are taken out.
            for (int a = -2; a <= 2; ++a)
                for (int b = -2; b <= 2; ++b)
                    for (int c = -2; c <= 2; ++c) {
                        Triple t{g[0] + a, g[1] + b, g[2] + c};
                        if ((a || b || c) && allowed(s, int(t[0]), int(t[1]), int(t[2])) && !taken(t))
                            near.push_back(t);
                    }
            auto [best, sum] = d.best_of(near, o, nullptr, &cancel);
            if (cancel) return finish(true);
            // The margin keeps last-bit differences from passing as gains and moving grades back
            // and forth.
            if (best < near.size() && sum < now * (1 - 1e-12)) {
                chosen[j] = near[best];
                cost[j] = d.costs(chosen[j]);
                improved = true;
            }
        }
        if (improved) continue;
        if (jumped_all) break;
        // A wider jump for each grade in turn, given the others.
        jumped_all = true;
        // A jump that helps clears the flag, and the neighbour search starts again from the new
        // grades; if none does, the search ends.
        for (std::size_t j = 0; j < chosen.size(); ++j) {
            const std::vector<double> o = others(j);
            const double now = total_with(o, j);
            // Nearest first to the needs of the plots it serves now.
            Triple mean{};
            for (std::size_t p = 0; p < o.size(); ++p)
                if (cost[j][p] < o[p])
                    for (int i = 0; i < 3; ++i) mean[i] += d.area(p) * d.need(p)[i];
            // Without rounding the excess depends only on a grade's proportions, and the
            // largest total offers the finest of them: the jump tries those, the neighbours
            // then settle the total.
            std::vector<Triple> fresh;
            for (const Triple& t : ordered_near(proportion(mean)).first)
                if (t[0] + t[1] + t[2] == s.total_max && !taken(t)) fresh.push_back(t);
            auto [best, sum] = d.best_of(fresh, o, nullptr, &cancel);
            if (cancel) return finish(true);
            if (best < fresh.size() && sum < now * (1 - 1e-9)) {
                chosen[j] = fresh[best];
                cost[j] = d.costs(chosen[j]);
                jumped_all = false;
            }
        }
        if (jumped_all) break;
    }
    // Appended after the fixed grades, so those keep their indexes and win ties in assign_blend.
    for (const Triple& t : chosen)
        design.grades.push_back({int(t[0]), int(t[1]), int(t[2]), s.chloride_free});
    report(1.0);
    return finish(false);
}

// ---- A plot's need ----

std::optional<double> plot_area(const SoilRecord& record) {
    // A missing, infinite, NaN, zero or negative area gives nothing; blend_plot_needs then counts
    // the plot as 1 mu.
    auto a = record.面积.reading();
    if (!a || !std::isfinite(*a) || *a <= 0) return std::nullopt;
    return *a;
}

std::optional<NutrientNeed> need_of_plan(const SoilRecord& record, const FormulaPlan& plan,
                                         const std::optional<PlanStart>& start, std::string* why) {
    // Checked before the plan, so the message names the missing value even when the plan stopped
    // for another reason.
    for (Nutrient n : {Nutrient::N, Nutrient::P, Nutrient::K})
        if (!record.养分[n].has_result()) {
            if (why) *why = "缺少化验值：" + std::string(soil_value_info(n).field);
            return std::nullopt;
        }
    if (plan.stop || !start || !start->npk_set) {
        if (why) *why = plan.stop ? plan.stop->text : "施肥配方未能计算";
        return std::nullopt;
    }
    const PlanBasis& b = start->basis;
    // A hectare is 15 mu. 120 kg per hectare at a use rate of 0.4 is 300 kg, or 20 kg per mu; a
    // rate of zero or less gives 0 instead of a division by zero.
    auto per_mu = [](double per_ha, double e) { return e > 0 ? per_ha / e / 15 : 0.0; };
    return NutrientNeed{per_mu(start->npk[0], b.氮肥利用率), per_mu(start->npk[1], b.磷肥利用率),
                        per_mu(start->npk[2], b.钾肥利用率)};
}

std::optional<NutrientNeed> plot_need(const SoilRecord& record, const FormulaRequest& request,
                                      const BankContent& bank, std::string* why) {
    // The need is taken from this kind of plan whatever kind the request asked for; working on a
    // copy leaves the caller's request untouched.
    FormulaRequest r = request;
    r.kind = FormulaKind::精准;
    FormulaInputs inputs = formula_inputs(record, r, bank);
    inputs.仅用量 = true;
    // Skips the formula run when a value is missing; need_of_plan stops at the same check and
    // writes the message, so the empty plan is never read.
    for (Nutrient n : {Nutrient::N, Nutrient::P, Nutrient::K})
        if (!record.养分[n].has_result()) return need_of_plan(record, FormulaPlan{}, std::nullopt, why);
    std::optional<PlanStart> start;
    const FormulaPlan plan =
        计算施肥配方(inputs, catalogue_or_empty(bank, content_type_of(r.肥料形态)), start);
    return need_of_plan(record, plan, start, why);
}

// ---- Saved designs ----

Json blend_design_json(const BlendDesign& d) {
    Json j = Json::object();
    j["名称"] = d.name;
    j["日期"] = d.date;
    j["范围"] = d.scope;
    Json grades = Json::array();
    // Written without the chloride mark; the flag is stored once for the whole design and put back
    // on each grade at reading.
    for (const BlendGrade& g : d.grades) grades.push_back(grade_text(g));
    j["配方"] = grades;
    if (d.topdress) {
        // Contents of zero are left out, and blend_design reads a missing one as 0.
        Json content = Json::object();
        if (d.topdress->content_percent.N > 0) content["N"] = d.topdress->content_percent.N;
        if (d.topdress->content_percent.P2O5 > 0) content["P₂O₅"] = d.topdress->content_percent.P2O5;
        if (d.topdress->content_percent.K2O > 0) content["K₂O"] = d.topdress->content_percent.K2O;
        j["追肥"] = Json{{"名称", d.topdress->name}, {"养分", content}};
    } else {
        j["追肥"] = nullptr;
    }
    j["无氯"] = d.chloride_free;
    return j;
}

std::optional<BlendDesign> blend_design(const Json& stored) {
    if (!stored.is_object()) return std::nullopt;
    auto text = [&](const char* key) {
        auto it = stored.find(key);
        return it != stored.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    BlendDesign d;
    d.name = text("名称");
    d.date = text("日期");
    d.scope = text("范围");
    // Read before the grades, which copy it.
    if (auto it = stored.find("无氯"); it != stored.end() && it->is_boolean()) d.chloride_free = it->get<bool>();
    // An entry that does not read as a grade is skipped and the others are kept.
    if (auto it = stored.find("配方"); it != stored.end() && it->is_array())
        for (const Json& g : *it)
            if (g.is_string())
                if (auto grade = read_grade(g.get<std::string>())) {
                    grade->chloride_free = d.chloride_free;
                    d.grades.push_back(*grade);
                }
    if (auto it = stored.find("追肥"); it != stored.end() && it->is_object()) {
        TopDressing t;
        if (auto n = it->find("名称"); n != it->end() && n->is_string()) t.name = n->get<std::string>();
        if (auto c = it->find("养分"); c != it->end() && c->is_object()) {
            auto pct = [&](const char* key) {
                auto v = c->find(key);
                return v != c->end() && v->is_number() ? v->get<double>() : 0.0;
            };
            t.content_percent = {pct("N"), pct("P₂O₅"), pct("K₂O")};
        }
        if (!t.name.empty() && t.content_percent.total() > 0) d.topdress = t;
    }
    if (d.name.empty() || d.grades.empty()) return std::nullopt;
    return d;
}

// The stored order is kept; it decides between designs of the same date.
std::vector<BlendDesign> saved_designs(const BankContent& bank) {
    std::vector<BlendDesign> out;
    auto it = bank.sections.find(kBlendsKey);
    if (it == bank.sections.end() || !it->is_array()) return out;
    for (const Json& j : *it)
        if (auto d = blend_design(j)) out.push_back(std::move(*d));
    return out;
}

namespace {

// The scope's parts as (level index, text); nothing when a part does not read.
std::optional<std::vector<std::pair<std::size_t, std::string>>> scope_parts(const std::string& scope) {
    const auto& levels = location_levels();
    std::vector<std::pair<std::size_t, std::string>> out;
    // A scope reads "level=value,level=value". Blank parts are skipped, so an empty scope gives an
    // empty list, while a part without "=" or with an unknown level makes the whole scope
    // unreadable.
    std::size_t start = 0;
    while (start <= scope.size()) {
        std::size_t end = scope.find(',', start);
        if (end == std::string::npos) end = scope.size();
        const std::string part = scope.substr(start, end - start);
        start = end + 1;
        if (std::string(trim_blanks(part)).empty()) {
            if (end == scope.size()) break;
            continue;
        }
        const std::size_t eq = part.find('=');
        if (eq == std::string::npos) return std::nullopt;
        const std::string level(trim_blanks(std::string_view(part).substr(0, eq)));
        const std::string value(trim_blanks(std::string_view(part).substr(eq + 1)));
        auto l = std::find(levels.begin(), levels.end(), level);
        if (l == levels.end()) return std::nullopt;
        out.push_back({static_cast<std::size_t>(l - levels.begin()), value});
        if (end == scope.size()) break;
    }
    return out;
}

}  // namespace

bool scope_valid(const std::string& scope) {
    return scope_parts(scope).has_value();
}

std::string common_scope(const BankContent& bank, const std::vector<std::size_t>& positions) {
    const RecordTable* records = soil_records(bank);
    if (!records || positions.empty()) return "";
    const SoilRecordReader read(*records);
    std::vector<SoilRecord> rs;
    for (std::size_t p : positions)
        if (p < records->size()) rs.push_back(read(p));
    if (rs.empty()) return "";
    std::string out;
    const auto& levels = location_levels();
    for (std::size_t l = 0; l < levels.size(); ++l) {
        // Stops at the first level that is empty or differs, so the scope names an unbroken run
        // from the first level. Records that share two levels and differ at the third give two
        // parts, even if a later level agrees again.
        const std::string& v = rs.front().地点[l];
        if (v.empty()) break;
        bool same = true;
        for (const SoilRecord& r : rs) same = same && r.地点[l] == v;
        if (!same) break;
        out += (out.empty() ? "" : ",") + levels[l] + "=" + v;
    }
    return out;
}

bool scope_holds(const std::string& scope, const SoilRecord& record) {
    // An unreadable scope holds for no record, an empty one for every record.
    const auto parts = scope_parts(scope);
    if (!parts) return false;
    for (const auto& [level, text] : *parts)
        if (record.地点[level] != text) return false;
    return true;
}

const BlendDesign* saved_design_for(const std::vector<BlendDesign>& designs,
                                    const SoilRecord& record) {
    const BlendDesign* best = nullptr;
    // Dates compare as text. The later one wins, and on the same date the one further down the
    // list; how narrow a scope is plays no part.
    for (const BlendDesign& d : designs)
        if (scope_holds(d.scope, record) && (!best || d.date >= best->date)) best = &d;
    return best;
}

const BlendDesign* saved_design_for(const BankContent& bank, const SoilRecord& record) {
    // The designs read once per content of the section, per thread; the pointer holds until the
    // next call on this thread with other designs.
    thread_local Json section;
    thread_local std::vector<BlendDesign> designs;
    thread_local bool read = false;
    auto it = bank.sections.find(kBlendsKey);
    const Json& now = it == bank.sections.end() ? Json() : *it;
    // The whole section is compared, so a change to any design is noticed; a missing section
    // counts as null.
    if (!read || now != section) {
        section = now;
        designs = saved_designs(bank);
        read = true;
    }
    return saved_design_for(designs, record);
}

std::optional<PlotBlend> saved_blend_for(const BankContent& bank, const SoilRecord& record,
                                         const FormulaRequest& request, std::optional<PlanRun> done) {
    auto it = bank.sections.find(kBlendsKey);
    // Leaves before a formula is run when no designs are saved.
    if (it == bank.sections.end() || !it->is_array() || it->empty()) return std::nullopt;
    const BlendDesign* design = saved_design_for(bank, record);
    if (!design) return std::nullopt;
    // plot_need forces the 精准 kind, so a finished run can take its place only when the request had
    // that kind; otherwise the formula runs again.
    const auto need = done && request.kind == FormulaKind::精准
                          ? need_of_plan(record, done->plan, done->start)
                          : plot_need(record, request, bank);
    return need ? plot_blend(*design, *need) : std::nullopt;
}

std::string blend_scheme_for(const BankContent& bank, const SoilRecord& record,
                             const FormulaRequest& request) {
    const auto blend = saved_blend_for(bank, record, request);
    return blend ? blend_scheme_text(*blend) : "";
}

std::string rate_text(double rate) {
    // Rates lie on the 0.5 kg grid: 67 is written as a whole number, 53.5 as a decimal.
    return rate == std::floor(rate) ? number_text(static_cast<long long>(rate)) : number_text(rate);
}

std::optional<PlotBlend> plot_blend(const BlendDesign& design, const NutrientNeed& need) {
    const BlendAssignment a = assign_blend(design, need);
    if (a.grade < 0) return std::nullopt;
    const BlendGrade& g = design.grades[static_cast<std::size_t>(a.grade)];
    PlotBlend blend;
    blend.配方 = grade_text(g, true);
    blend.无氯 = g.chloride_free;
    blend.用量 = a.rate;
    // A rate of 0 leaves the name empty, and blend_scheme_text then omits the top-dressing.
    if (design.topdress && a.topdress_rate > 0) {
        blend.追肥 = design.topdress->name;
        blend.追肥用量 = a.topdress_rate;
    }
    return blend;
}

std::string blend_scheme_text(const PlotBlend& blend) {
    // The bracket of （无氯） already parts the grade from the rate.
    std::string text = "配方肥方案：" + blend.配方 + (blend.无氯 ? "" : " ") + rate_text(blend.用量) +
                       " 公斤/亩作底肥";
    // For 15-15-15 at 53.5 kg with 4.5 kg of 尿素 the text reads 配方肥方案：15-15-15 53.5
    // 公斤/亩作底肥；开花下针期追施尿素 4.5 公斤/亩.
    if (!blend.追肥.empty())
        text += "；开花下针期追施" + blend.追肥 + " " + rate_text(blend.追肥用量) + " 公斤/亩";
    return text;
}

std::string blend_scheme_text(const BlendDesign& design, const NutrientNeed& need) {
    const auto blend = plot_blend(design, need);
    return blend ? blend_scheme_text(*blend) : "";
}

}  // namespace sendrilo

// The table of plots' order: the rows of a sort come in the order of their keys, rows of equal
// keys (a village's plots) in the order they had, both ways, whether the keys are a location's
// ranks (placed by counting) or soil values.

#include "core/presenters/plot_order.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace sendrilo;

namespace {

std::vector<int> stably_sorted(std::vector<int> rows, const std::vector<PlotSortKey>& keys,
                               bool descending) {
    auto key = [&](int r) {
        return static_cast<std::size_t>(r) < keys.size() ? keys[static_cast<std::size_t>(r)] : PlotSortKey{};
    };
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        return descending ? key(b) < key(a) : key(a) < key(b);
    });
    return rows;
}

}  // namespace

TEST(PlotOrder, RowsFollowTheirKeysAndEqualKeysKeepTheirOrder) {
    std::vector<PlotSortKey> ranks, values;
    for (int i = 0; i < 500; ++i) {
        ranks.push_back({0, static_cast<double>((i * 7) % 13)});  // 13 villages, many plots each
        values.push_back(i % 5 == 0 ? PlotSortKey{1, static_cast<double>(i % 3)}  // texts after
                                    : PlotSortKey{0, (i * 37 % 101) / 10.0});
    }
    std::vector<int> all(500), some;
    for (int i = 0; i < 500; ++i) all[static_cast<std::size_t>(i)] = i;
    for (int i = 499; i >= 0; i -= 3) some.push_back(i);  // a filter's rows, not in bank order
    some.push_back(600);  // a row past the keys sorts as the first key
    for (const auto* keys : {&ranks, &values})
        for (const auto& rows : {all, some})
            for (bool descending : {false, true}) {
                std::vector<int> got = rows;
                order_rows(got, *keys, descending);
                EXPECT_EQ(got, stably_sorted(rows, *keys, descending))
                    << (keys == &ranks ? "ranks" : "values") << " " << rows.size() << " " << descending;
            }
}

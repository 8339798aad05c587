#include "ui/peanut_outline.h"

#include <array>

namespace sendrilo {

const std::vector<QPointF>& peanut_list() {
    static const std::vector<QPointF> points = [] {
        static constexpr std::array<std::array<int, 2>, 69> table{{
            {91, 253},  {106, 263}, {119, 275}, {132, 284}, {151, 290}, {170, 296}, {188, 300},
            {205, 303}, {220, 308}, {238, 308}, {255, 303}, {268, 294}, {282, 280}, {296, 269},
            {313, 267}, {331, 275}, {349, 278}, {369, 279}, {388, 280}, {405, 279}, {423, 275},
            {439, 267}, {452, 259}, {466, 242}, {474, 226}, {482, 209}, {482, 191}, {479, 174},
            {472, 161}, {467, 144}, {457, 134}, {445, 125}, {429, 121}, {413, 128}, {396, 134},
            {383, 130}, {366, 123}, {348, 113}, {329, 109}, {310, 109}, {293, 106}, {275, 105},
            {256, 107}, {239, 109}, {215, 111}, {199, 111}, {181, 114}, {160, 114}, {143, 112},
            {126, 109}, {102, 109}, {81, 121},  {64, 135},  {50, 153},  {50, 171},  {53, 186},
            {59, 199},  {65, 217},  {72, 229},  {76, 244},  {90, 251},  {102, 261}, {115, 269},
            {126, 276}, {137, 286}, {151, 290}, {167, 295}, {183, 300}, {200, 303},
        }};
        std::vector<QPointF> list;
        list.reserve(table.size());
        for (const auto& [a, b] : table) list.emplace_back(a * 1.1, b * 1.1);
        return list;
    }();
    return points;
}

std::vector<QPointF>& scale_points(std::vector<QPointF>& points, double m, double n) {
    for (QPointF& p : points) p = QPointF(p.x() * m, p.y() * n);
    return points;
}

QPainterPath smoothed_line(const std::vector<QPointF>& points) {
    QPainterPath path;
    const size_t count = points.size();
    if (count == 0) return path;
    auto mid = [](QPointF a, QPointF b) { return (a + b) / 2; };
    if (count < 3) {
        path.moveTo(points[0]);
        if (count == 2) path.lineTo(points[1]);
        return path;
    }
    const bool closed = points.front() == points.back();
    // A closed line starts and ends at the midpoint of its last segment, open ones at their ends.
    path.moveTo(closed ? mid(points[count - 2], points[0]) : points[0]);
    for (size_t i = closed ? 0 : 1; i + 1 < count; ++i) {
        const bool end = !closed && i + 2 == count;
        path.quadTo(points[i], end ? points[i + 1] : mid(points[i], points[i + 1]));
    }
    return path;
}

PeanutDrawing peanut_drawing(double canvas_width) {
    const double n = canvas_width / 576;
    PeanutDrawing drawing;
    drawing.outline = peanut_list();
    scale_points(drawing.outline, n, n);
    const QString heiti = QStringLiteral("黑体");
    drawing.texts = {
        {QStringLiteral("精准施肥"),
         {288 * n, 210 * n},
         heiti,
         static_cast<int>(60 * n),
         true,
         QColor("gold")},
        {QStringLiteral("提高单产，增加收入"),
         {288 * n, 50 * n},
         heiti,
         static_cast<int>(36 * n),
         true,
         QColor("green")},
        {QStringLiteral("降低成本，减少污染"),
         {288 * n, 400 * n},
         heiti,
         static_cast<int>(36 * n),
         true,
         QColor("green")},
    };
    return drawing;
}

int title_point_size(int frame_width) {
    const int s = static_cast<int>(16.0 * frame_width / 660);
    return static_cast<int>(s * 1.2);
}

}  // namespace sendrilo

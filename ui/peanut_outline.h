#pragma once
// The drawing on the start window's left canvas: the peanut-pod outline and the three slogans,
// laid out for a canvas width. Designed for a canvas 576 wide.

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <vector>

namespace sendrilo {

// The 69 outline points at the design width, in drawing order.
const std::vector<QPointF>& peanut_list();

// Scales every point in place by (m, n) and returns the same sequence.
std::vector<QPointF>& scale_points(std::vector<QPointF>& points, double m = 1, double n = 1);

// A smoothed line through the points: a quadratic B-spline from the first point through the
// midpoints of the inner segments to the last point; closed when the first and last points
// coincide.
QPainterPath smoothed_line(const std::vector<QPointF>& points);

struct CanvasText {
    QString text;
    QPointF centre;
    QString family;
    int point_size;  // 0: the default size
    bool bold;
    QColor colour;
};

struct PeanutDrawing {
    std::vector<QPointF> outline;
    std::vector<CanvasText> texts;
};

PeanutDrawing peanut_drawing(double canvas_width);

// Title font size for the start window's frame width.
int title_point_size(int frame_width);

}  // namespace sendrilo

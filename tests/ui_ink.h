#pragma once
// What a person reads of a text in a widget: the ink on screen (dark or red pixels; backgrounds
// and frames are light or grey), compared with the ink of the same text drawn with room to
// spare. A text cut at an edge has less ink than the whole.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <climits>

namespace sendrilo::testing {

inline QRect ink_box(const QImage& image) {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const bool dark = c.red() < 100 && c.green() < 100 && c.blue() < 100;
            const bool red = c.red() > 150 && c.green() < 100 && c.blue() < 100;
            if (!dark && !red) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

inline QSize whole_ink(const QString& text, const QFont& font) {
    const QFontMetrics m(font);
    QImage image(m.horizontalAdvance(text) + 40, m.height() + 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(20, 20 + m.ascent(), text);
    p.end();
    return ink_box(image).size();
}

// The ink `widget` shows inside `inset` pixels from its edges (a button's bevel is dark).
inline QRect shown_ink(QWidget* widget, int inset = 0) {
    const QRect inside = widget->rect().adjusted(inset, inset, -inset, -inset);
    return ink_box(widget->grab(inside).toImage()).translated(inside.topLeft());
}

inline ::testing::AssertionResult shows_whole(QWidget* widget, const QString& text, int inset = 0) {
    const QSize shown = shown_ink(widget, inset).size();
    const QSize whole = whole_ink(text, widget->font());
    // Never less than the whole (an access key's underline adds a little).
    if (shown.width() >= whole.width() - 1 && shown.height() >= whole.height() - 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "“" << text.toStdString() << "” shows " << shown.width() << "x" << shown.height()
           << " of its " << whole.width() << "x" << whole.height() << " in a "
           << widget->width() << "x" << widget->height() << " " << widget->metaObject()->className();
}

}  // namespace sendrilo::testing

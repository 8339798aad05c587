#pragma once
// The start window: title, the peanut outline with its slogans, the crop picture, the menu bar and
// the button that opens the work window.

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <memory>

#include "ui/peanut_outline.h"
#include "ui/window_lifecycle.h"

class QMenuBar;

namespace sendrilo {

// A white drawing surface with a sunken border and a focus ring (light green, gold with focus).
class Canvas : public QWidget {
  public:
    explicit Canvas(QWidget* parent);
    QSize sizeHint() const override { return {500, 400}; }
    QSize minimumSizeHint() const override { return {20, 20}; }

    static constexpr int kRing = 6;
    static constexpr int kBorder = 2;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    virtual void draw_items(QPainter& painter) = 0;
};

// canvas_1: the outline and the slogans, redrawn for every new width.
class PeanutCanvas : public Canvas {
  public:
    explicit PeanutCanvas(QWidget* parent) : Canvas(parent) {}
    void peanut_line_draw(int width);
    const PeanutDrawing& drawing() const { return drawing_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void draw_items(QPainter& painter) override;

  private:
    PeanutDrawing drawing_;
    QPainterPath line_;
};

// canvas_2: the crop picture, scaled to the canvas.
class PictureCanvas : public Canvas {
  public:
    PictureCanvas(QWidget* parent, QImage picture) : Canvas(parent), picture_(std::move(picture)) {}
    void canvas_show_picture(int width, int height);
    const QPixmap& shown() const { return shown_; }
    QPointF shown_centre() const { return centre_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void draw_items(QPainter& painter) override;

  private:
    QImage picture_;
    QPixmap shown_;
    QPointF centre_;
};

class StartWindowWidget : public QWidget {
  public:
    StartWindowWidget(QMainWindow* window, WindowLifecycle& lifecycle);

    QMenuBar* mainmenubar = nullptr;
    QLabel* 软件名称 = nullptr;
    QFrame* frameTask = nullptr;
    PeanutCanvas* canvas_1 = nullptr;
    PictureCanvas* canvas_2 = nullptr;
    QPushButton* button = nullptr;

    void show_about();
    void helptext();
    void open_settings();
    void open_technique_editor();
    void crop_fertilizer();
    void frame_resize(int width);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void add_widgets();
    QMainWindow* window_;
    WindowLifecycle& lifecycle_;
};

// Creates the start window (title, icon, centred size, close handler) with its content; the
// lifecycle takes charge of it.
std::unique_ptr<QMainWindow> make_start_window(WindowLifecycle& lifecycle);

}  // namespace sendrilo

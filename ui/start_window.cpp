#include "ui/start_window.h"

#include <qdrawutil.h>
#include <QEvent>
#include <QGridLayout>
#include <QMenuBar>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "ui/qt_dialogs.h"
#include "ui/theme.h"

namespace sendrilo {

Canvas::Canvas(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Canvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.save();
    draw_items(painter);
    painter.restore();
    // The ring and the border lie over the drawing, as on a classic canvas.
    const QColor ring = hasFocus() ? QColor("gold") : QColor("lightgreen");
    const QRect all = rect();
    painter.fillRect(QRect(all.left(), all.top(), all.width(), kRing), ring);
    painter.fillRect(QRect(all.left(), all.bottom() - kRing + 1, all.width(), kRing), ring);
    painter.fillRect(QRect(all.left(), all.top(), kRing, all.height()), ring);
    painter.fillRect(QRect(all.right() - kRing + 1, all.top(), kRing, all.height()), ring);
    QPalette shades = palette();
    shades.setColor(QPalette::Light, Qt::white);
    shades.setColor(QPalette::Dark, QColor(128, 128, 128));
    shades.setColor(QPalette::Shadow, QColor(64, 64, 64));
    shades.setColor(QPalette::Midlight, QColor(227, 227, 227));
    qDrawShadePanel(&painter, all.adjusted(kRing, kRing, -kRing, -kRing), shades, true, kBorder);
}

void Canvas::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void Canvas::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void PeanutCanvas::resizeEvent(QResizeEvent* event) {
    Canvas::resizeEvent(event);
    peanut_line_draw(event->size().width());
}

void PeanutCanvas::peanut_line_draw(int width) {
    drawing_ = peanut_drawing(width);
    line_ = smoothed_line(drawing_.outline);
    update();
}

void PeanutCanvas::draw_items(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor("gold"), 3);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line_);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const CanvasText& text : drawing_.texts) {
        const QFont font = make_font(text.family, text.point_size, text.bold);
        painter.setFont(font);
        painter.setPen(text.colour);
        // Centred on its position: the text's line box, whatever its size.
        QRectF box(0, 0, 100000, 100000);
        box.moveCenter(text.centre);
        painter.drawText(box, Qt::AlignCenter, text.text);
    }
}

void PictureCanvas::resizeEvent(QResizeEvent* event) {
    Canvas::resizeEvent(event);
    canvas_show_picture(event->size().width(), event->size().height());
}

void PictureCanvas::canvas_show_picture(int width, int height) {
    if (picture_.isNull() || width <= 0 || height <= 0) {
        shown_ = QPixmap();
        update();
        return;
    }
    shown_ = QPixmap::fromImage(
        picture_.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // Centred on the canvas, so that the picture covers it at every height.
    centre_ = QPointF(width / 2.0, height / 2.0);
    update();
}

void PictureCanvas::draw_items(QPainter& painter) {
    if (shown_.isNull()) return;
    const QPoint top_left(static_cast<int>(centre_.x()) - shown_.width() / 2,
                          static_cast<int>(centre_.y()) - shown_.height() / 2);
    painter.drawPixmap(top_left, shown_);
}

namespace {

QImage crop_picture(DesktopContext& context) {
    if (!context.find_asset) return {};
    auto file = context.find_asset(context.state.current_crop + ".JPG");
    if (!file) return {};
    return QImage(to_qstring(*file));
}

}  // namespace

StartWindowWidget::StartWindowWidget(QMainWindow* window, WindowLifecycle& lifecycle)
    : QWidget(window), window_(window), lifecycle_(lifecycle) {
    add_widgets();
}

void StartWindowWidget::add_widgets() {
    Theme::combostyle().use();

    mainmenubar = window_->menuBar();
    struct Command {
        const char* label;
        void (StartWindowWidget::*handler)();
    };
    for (const Command& c :
         {Command{"施肥技术(&T)", &StartWindowWidget::open_technique_editor}, Command{"设置(&S)", &StartWindowWidget::open_settings},
          Command{"关于(&A)", &StartWindowWidget::show_about}, Command{"帮助(&H)", &StartWindowWidget::helptext}}) {
        QAction* action = mainmenubar->addAction(QString::fromUtf8(c.label));
        auto handler = c.handler;
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    软件名称 = new QLabel(QString::fromStdString(lifecycle_.context().state.app_name), this);
    软件名称->setAlignment(Qt::AlignCenter);
    column->addWidget(软件名称);

    frameTask = new QFrame(this);
    auto* grid = new QGridLayout(frameTask);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    canvas_1 = new PeanutCanvas(frameTask);
    canvas_2 = new PictureCanvas(frameTask, crop_picture(lifecycle_.context()));
    grid->addWidget(canvas_1, 0, 0);
    grid->addWidget(canvas_2, 0, 1);
    frameTask->installEventFilter(this);
    column->addWidget(frameTask, 1);

    button = new QPushButton(QStringLiteral("打开功能窗口(&W)"), this);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(button, &QPushButton::clicked, this, [this] { crop_fertilizer(); });
    column->addWidget(button);

    window_->setCentralWidget(this);
    // The canvases take focus only by Tab; the window opens with the button ready.
    button->setFocus();
}

bool StartWindowWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frameTask && event->type() == QEvent::Resize) {
        frame_resize(static_cast<QResizeEvent*>(event)->size().width());
    }
    return QWidget::eventFilter(watched, event);
}

void StartWindowWidget::frame_resize(int width) {
    lifecycle_.record_window_state(*window_);
    Theme::set_own_font(软件名称,
                        make_font(QStringLiteral("微软雅黑"), title_point_size(width), true));
}

void StartWindowWidget::show_about() {
    const AppState& state = lifecycle_.context().state;
    const std::string indent = "        ";
    const std::string text = "\n" + indent + "花生平衡施肥配方程序\n" + indent + "软件名称：" +
                             state.app_name + "\n" + indent + "简称：" + state.app_abbr + "\n" +
                             indent + "版本号：" + state.version_number + "\n" + indent +
                             "研制：Sendrilo 开发组";
    lifecycle_.context().dialogs.information("软件信息", text);
}

void StartWindowWidget::helptext() {
    DesktopContext& context = lifecycle_.context();
    if (!context.find_asset) return;
    auto file = context.find_asset("花生Sendrilo帮助.docx");
    if (!file) return;
    if (!context.dialogs.open_with_desktop(*file)) {
        context.dialogs.error("打开文件错误", "帮助文档无法打开：" + file->string());
    }
}

void StartWindowWidget::open_settings() {
    lifecycle_.open_settings();
}
void StartWindowWidget::open_technique_editor() {
    lifecycle_.open_technique_editor();
}
void StartWindowWidget::crop_fertilizer() {
    lifecycle_.open_work_window();
}

std::unique_ptr<QMainWindow> make_start_window(WindowLifecycle& lifecycle) {
    auto window = std::make_unique<QMainWindow>();
    lifecycle.prepare_window(*window, QStringLiteral("Ovrani软件"),
                             lifecycle.screen_fraction(0.6, 0.6));
    new StartWindowWidget(window.get(), lifecycle);
    lifecycle.set_start_window(window.get());
    return window;
}

}  // namespace sendrilo

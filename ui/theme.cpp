/*
 * Keeps named styles as settings, state variants and an optional font, and writes them all into
 * one application style sheet. Each change that goes through configure, map or configure_font
 * rebuilds that sheet, but it reaches the widgets only once use() has run and an application
 * exists. Widgets are matched by class or by the tstyle property that use_style sets. The fitting
 * functions stand apart from this: they measure text in the room the widget's style leaves and
 * lower the point size step by step until it fits.
 */
#include "ui/theme.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

#include <algorithm>

#include <QApplication>
#include <QFontDatabase>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <algorithm>

namespace sendrilo {

namespace {

const std::map<std::string, QString>& class_selectors() {
    // "." selects the class itself and not its subclasses: a QLabel is no "TFrame".
    static const std::map<std::string, QString> selectors{
        {"TLabel", ".QLabel"},       {"TFrame", ".QFrame"},       {"TEntry", ".QLineEdit"},
        {"TCombobox", ".QComboBox"}, {"TButton", ".QPushButton"},
    };
    return selectors;
}

// A name outside the table becomes a property selector: "title.TLabel" gives
// *[tstyle="title.TLabel"].
QString selector_for(const std::string& style) {
    auto it = class_selectors().find(style);
    if (it != class_selectors().end()) return it->second;
    return QStringLiteral("*[tstyle=\"%1\"]").arg(QString::fromStdString(style));
}

// The Windows family names the program asks for, drawn with Noto CJK where they are missing.
void add_family_fallbacks() {
    const QStringList present = QFontDatabase::families();
    const std::pair<const char*, QStringList> fallbacks[] = {
        {"黑体", {"Noto Sans CJK SC", "WenQuanYi Zen Hei"}},
        {"微软雅黑", {"Noto Sans CJK SC", "WenQuanYi Micro Hei"}},
        {"宋体", {"Noto Serif CJK SC", "Noto Sans CJK SC", "AR PL UMing CN"}},
    };
    for (const auto& [family, substitutes] : fallbacks) {
        const QString name = QString::fromUtf8(family);
        // An installed family is left alone; for a missing one Qt tries the substitutes in the
        // order listed.
        if (!present.contains(name)) QFont::insertSubstitutions(name, substitutes);
    }
}

// An existing entry is changed in place and keeps its position. For state settings the position is
// the precedence, so changing a value does not change which state wins.
void set_setting(std::vector<std::pair<std::string, std::string>>& settings,
                 const std::string& property, const std::string& value) {
    auto it = std::find_if(settings.begin(), settings.end(),
                           [&](const auto& s) { return s.first == property; });
    if (it != settings.end())
        it->second = value;
    else
        settings.emplace_back(property, value);
}

}  // namespace

QFont make_font(const QString& family, int point_size, bool bold) {
    QFont font(family);
    // Qt does not accept a size of 0 or less, so the font keeps its default size.
    if (point_size > 0) font.setPointSize(point_size);
    font.setBold(bold);
    return font;
}

QString font_declaration(const QFont& font) {
    QString text = QStringLiteral("font-family: \"%1\";").arg(font.family());
    // A font sized in pixels reports -1 here; its size is then left out of the declaration.
    if (font.pointSize() > 0) text += QStringLiteral(" font-size: %1pt;").arg(font.pointSize());
    text += font.bold() ? QStringLiteral(" font-weight: bold;")
                        : QStringLiteral(" font-weight: normal;");
    return text;
}

// The size goes down one point at a time, so the first that fits is the largest not above the one
// given. A font already at 7 points or less comes back unchanged.
QFont font_to_fit(const QComboBox& box, QFont font) {
    QStyleOptionComboBox opt;
    opt.initFrom(&box);
    opt.editable = box.isEditable();
    const int room = box.style()
                         ->subControlRect(QStyle::CC_ComboBox, &opt,
                                          QStyle::SC_ComboBoxEditField, &box)
                         .width() -
                     4;
    // The shown text is measured too, because an editable box may hold text that is not in its
    // list.
    auto longest = [&](const QFont& f) {
        const QFontMetrics m(f);
        int widest = m.horizontalAdvance(box.currentText());
        for (int i = 0; i < box.count(); ++i)
            widest = std::max(widest, m.horizontalAdvance(box.itemText(i)));
        return widest;
    };
    while (font.pointSize() > 7 && longest(font) > room) font.setPointSize(font.pointSize() - 1);
    return font;
}

namespace {

// Whether `text` is read whole in `room` as QLineEdit lays out a line: two pixels each side,
// the line centred by the taller of the font and the text, the ink inside the room.
bool reads_whole(const QString& text, const QFont& font, const QRect& room) {
    const QFontMetrics m(font);
    // A room 100 pixels wide takes text of at most 96.
    if (m.horizontalAdvance(text) > room.width() - 4) return false;
    // An empty entry is measured as a digit, so its font is still limited by the height.
    const QString inked = text.isEmpty() ? QStringLiteral("0") : text;
    const int line = std::max(m.boundingRect(inked).height(), m.height());
    // With a room 20 high, a line of 15 and an ascent of 12, the baseline is (20 - 15 + 1) / 2 +
    // 12 = 15. Ink from -11 to 3 around it covers rows 4 to 18 and fits within 0 to 19.
    const int baseline = (room.height() - line + 1) / 2 + m.ascent();
    const QRect ink = m.tightBoundingRect(inked);
    return baseline + ink.top() >= 0 && baseline + ink.bottom() <= room.height() - 1;
}

QFont shrunk_to(const QString& text, QFont font, const QRect& room) {
    // A widget not yet laid out has no usable room; the font is kept instead of being driven down
    // to 7 points.
    if (room.width() <= 4 || room.height() <= 0) return font;
    while (font.pointSize() > 7 && !reads_whole(text, font, room))
        font.setPointSize(font.pointSize() - 1);
    return font;
}

}  // namespace

QFont font_to_fit(const QLineEdit& entry, QFont font) {
    QStyleOptionFrame opt;
    opt.initFrom(&entry);
    opt.rect = entry.rect();
    // An entry without a frame loses no room to one, so the width has to be 0 there.
    opt.lineWidth =
        entry.hasFrame() ? entry.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &entry) : 0;
    const QRect room = entry.style()
                           ->subElementRect(QStyle::SE_LineEditContents, &opt, &entry)
                           .marginsRemoved(entry.textMargins());
    return shrunk_to(entry.text(), font, room);
}

QFont font_to_fit_text(const QComboBox& box, QFont font) {
    // The edit field as the box is sized now: its line edit follows only after this resize.
    QStyleOptionComboBox opt;
    opt.initFrom(&box);
    opt.editable = box.isEditable();
    const QRect room =
        box.style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, &box);
    const QString text = box.lineEdit() ? box.lineEdit()->text() : box.currentText();
    // Only the size of the room counts in the measuring, so its position inside the box is
    // dropped.
    return shrunk_to(text, font, QRect(QPoint(0, 0), room.size()));
}

QFont font_to_fit(const QPushButton& button, QFont font) {
    // The style sheet's padding and border, a few pixels each side.
    const int room = button.contentsRect().width() - 8;
    const QString text = button.text().remove(QLatin1Char('&'));
    while (font.pointSize() > 7 && QFontMetrics(font).horizontalAdvance(text) > room)
        font.setPointSize(font.pointSize() - 1);
    return font;
}

Theme& Theme::combostyle() {
    static Theme theme;
    return theme;
}

// Each call here ends in refresh(), which does nothing while in_use_ is false, so the defaults are
// gathered without restyling anything.
Theme::Theme() {
    configure("TLabel", "background-color", "wheat");
    configure("TFrame", "background-color", "wheat");
    configure("TEntry", "background-color", "wheat");
    configure("TCombobox", "background-color", "wheat");
    configure("TButton", "background-color", "wheat");
    // A raised button: light above and left, shadow below and right; pressed, the other way.
    configure("TButton", "border", "2px solid");
    // The four colours go top, right, bottom, left.
    configure("TButton", "border-color", "#fffaf0 #8b7e66 #8b7e66 #fffaf0");
    configure("TButton", "padding", "4px");
    configure("TButton", "text-align", "center");
    configure_font("TButton", make_font("黑体", 28, true));
    // Listed first wins, so a pressed button under the pointer shows the pressed colours.
    map("TButton", "pressed", "color", "red");
    map("TButton", "hover", "color", "blue");
    map("TButton", "pressed:!disabled", "background-color", "black");
    map("TButton", "hover", "background-color", "white");
    map("TButton", "pressed", "border-color", "#8b7e66 #fffaf0 #fffaf0 #8b7e66");
}

const Theme::Style* Theme::find(const std::string& name) const {
    // Looked up with find, since styles_[name] would add an empty style for every name asked
    // about.
    auto it = styles_.find(name);
    return it == styles_.end() ? nullptr : &it->second;
}

void Theme::use() {
    // The widget style and the family fallbacks are installed once; later calls only apply the
    // sheet again.
    if (!in_use_) {
        if (auto* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
            QApplication::setStyle(fusion);
        }
        add_family_fallbacks();
        // Must be set before refresh(), which otherwise returns without applying the sheet.
        in_use_ = true;
    }
    refresh();
}

void Theme::configure(const std::string& style, const std::string& property,
                      const std::string& value) {
    set_setting(styles_[style].settings, property, value);
    refresh();
}

void Theme::map(const std::string& style, const std::string& state, const std::string& property,
                const std::string& value) {
    // States are grouped by property, each group holding its state and value pairs in the order
    // they were first given.
    auto& states = styles_[style].states;
    auto it = std::find_if(states.begin(), states.end(),
                           [&](const auto& s) { return s.first == property; });
    if (it == states.end()) {
        states.push_back({property, {}});
        it = std::prev(states.end());
    }
    set_setting(it->second, state, value);
    refresh();
}

void Theme::configure_font(const std::string& style, const QFont& font) {
    Style& s = styles_[style];
    // Applying the sheet restyles the whole application, so an unchanged font stops here.
    if (s.has_font && s.font == font) return;
    s.has_font = true;
    s.font = font;
    refresh();
}

bool Theme::has_font(const std::string& style) const {
    if (const Style* s = find(style); s && s->has_font) return true;
    // The base is what follows the last dot: "a.b.TLabel" goes straight to "TLabel" and does not
    // try "b.TLabel". font() has to resolve names the same way, or the two would disagree.
    auto dot = style.rfind('.');
    return dot != std::string::npos && has_font(style.substr(dot + 1));
}

QFont Theme::font(const std::string& style) const {
    if (const Style* s = find(style); s && s->has_font) return s->font;
    auto dot = style.rfind('.');
    if (dot != std::string::npos) return font(style.substr(dot + 1));
    // Neither the style nor its base has a font: the application's font is used.
    return QApplication::font();
}

QString Theme::style_sheet() const {
    QString sheet;
    auto declarations = [](const std::vector<std::pair<std::string, std::string>>& settings) {
        QString text;
        for (const auto& [property, value] : settings) {
            text += QStringLiteral(" %1: %2;")
                        .arg(QString::fromStdString(property), QString::fromStdString(value));
        }
        return text;
    };
    // The map is sorted by name, so equal settings give equal text, and "title.TLabel" comes after
    // "TLabel" because capitals sort first.
    for (const auto& [name, style] : styles_) {
        const QString selector = selector_for(name);
        QString body = declarations(style.settings);
        if (style.has_font) body += QLatin1Char(' ') + font_declaration(style.font);
        // A single colour setting gives ".QLabel { background-color: wheat; }". A style with
        // states only gets no plain rule, just the state rules below.
        if (!body.isEmpty()) sheet += QStringLiteral("%1 {%2 }\n").arg(selector, body);
        for (const auto& [property, by_state] : style.states) {
            // Later rules win in a style sheet; the first state listed must win.
            for (auto it = by_state.rbegin(); it != by_state.rend(); ++it) {
                // For the button's text colour, hover is written first and pressed last, so a
                // button in both states shows red.
                sheet +=
                    QStringLiteral("%1:%2 { %3: %4; }\n")
                        .arg(selector, QString::fromStdString(it->first),
                             QString::fromStdString(property), QString::fromStdString(it->second));
            }
        }
    }
    return sheet;
}

void Theme::refresh() {
    // Without an application object there is nothing to apply the sheet to.
    if (in_use_ && qApp) qApp->setStyleSheet(style_sheet());
}

void Theme::use_style(QWidget* widget, const std::string& style) {
    widget->setProperty("tstyle", QString::fromStdString(style));
    // Qt does not match property selectors again when a property changes; the widget must be
    // polished anew to take the rules of its new style.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void Theme::set_own_font(QWidget* widget, const QFont& font) {
    const QString sheet = font_declaration(font);
    widget->setFont(font);
    // Setting a sheet restyles the widget even when the text is the same, so an equal one is
    // skipped. A different one replaces the widget's whole own sheet, including declarations other
    // than the font.
    if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

}  // namespace sendrilo

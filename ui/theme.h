#pragma once
// The program's one theme "combostyle": named widget styles kept as settings and turned into the
// application's style sheet. Changing a style's font re-styles every widget using it, in every
// window, at once.
//
// Which widgets use which style:
//   "TLabel" QLabel, "TFrame" QFrame, "TEntry" QLineEdit, "TCombobox" QComboBox,
//   "TButton" QPushButton (exact classes, not subclasses);
//   any other name, e.g. "title.TLabel", only widgets given it with `use_style`. A derived name
//   "x.TLabel" starts from the settings of "TLabel" for what it does not set itself.
// A style-sheet font outranks QWidget::setFont, so a widget that needs a font of its own gets it
// with `set_own_font`.

#include <QFont>

class QComboBox;
class QLineEdit;
class QPushButton;
#include <QString>

#include <map>
#include <string>
#include <vector>

class QWidget;

namespace sendrilo {

// A font by family, point size and weight; a size of 0 or less means the default size.
QFont make_font(const QString& family, int point_size, bool bold = false);

class Theme {
  public:
    // The one theme of the program, created with its settings on first use.
    static Theme& combostyle();

    // Puts the theme in use for the whole application (style, family fallbacks, style sheet).
    void use();

    // One setting of a style, a CSS property such as "background-color".
    void configure(const std::string& style, const std::string& property, const std::string& value);
    // A setting that holds in a widget state, e.g. ("pressed:!disabled", "color", "red").
    void map(const std::string& style, const std::string& state, const std::string& property,
             const std::string& value);
    // Changes the font of every widget using the style; a no-op when the font is the same.
    void configure_font(const std::string& style, const QFont& font);
    // The font set for the style, if any (derived styles fall back to their base).
    bool has_font(const std::string& style) const;
    QFont font(const std::string& style) const;

    QString style_sheet() const;

    static void use_style(QWidget* widget, const std::string& style);
    static void set_own_font(QWidget* widget, const QFont& font);

  private:
    Theme();
    struct Style {
        std::vector<std::pair<std::string, std::string>> settings;
        std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>
            states;
        bool has_font = false;
        QFont font;
    };
    const Style* find(const std::string& name) const;
    void refresh();

    std::map<std::string, Style> styles_;
    bool in_use_ = false;
};

// `font`, made smaller where needed so that the box's longest entry (and the text it shows) is
// read whole in the box's edit field as it is now sized; never below 7 points.
QFont font_to_fit(const QComboBox& box, QFont font);

// The same for an entry's text: the entry shows it whole, in width and height.
QFont font_to_fit(const QLineEdit& entry, QFont font);
// The same for the text an editable box shows (not its list's entries).
QFont font_to_fit_text(const QComboBox& box, QFont font);
// The same for a button's label (its access key's "&" not counted).
QFont font_to_fit(const QPushButton& button, QFont font);

// The font as a style-sheet declaration ("font-family: ...; font-size: ...pt; ...").
QString font_declaration(const QFont& font);

}  // namespace sendrilo

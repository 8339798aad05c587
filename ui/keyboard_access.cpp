#include "ui/keyboard_access.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>

namespace sendrilo {

namespace {

class KeyboardAccess : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        // A key goes to the focused widget, or to the window when nothing in it has the focus.
        QObject* target = QApplication::focusWidget();
        if (!target) target = QApplication::activeWindow();
        if (event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool lone_alt = key->key() == Qt::Key_Alt && alt_alone_ && !key->isAutoRepeat();
            if (key->key() == Qt::Key_Alt) alt_alone_ = false;
            if (lone_alt && watched == target) return open_menu_bar();
            return false;
        }
        if (event->type() != QEvent::KeyPress || watched != target) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        alt_alone_ = k == Qt::Key_Alt && key->modifiers() == Qt::AltModifier;
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (auto* bar = qobject_cast<QMenuBar*>(watched); bar && bar == menu_bar_)
            return menu_bar_key(bar, k);
        if (k == Qt::Key_F10 && plain) return open_menu_bar();
        if ((k == Qt::Key_Return || k == Qt::Key_Enter) && plain) {
            auto* button = qobject_cast<QAbstractButton*>(watched);
            if (!button || !button->isEnabled()) return false;
            button->click();
            return true;
        }
        return false;
    }

  private:
    // The active window's own menu bar takes the keys, its first command marked.
    bool open_menu_bar() {
        QWidget* window = QApplication::activeWindow();
        QMenuBar* bar = nullptr;
        if (window)
            for (QMenuBar* b : window->findChildren<QMenuBar*>())
                if (b->isVisible() && b->window() == window && !b->actions().isEmpty()) bar = b;
        if (!bar) return false;
        back_to_ = QApplication::focusWidget();
        menu_bar_ = bar;
        bar->setFocus(Qt::MenuBarFocusReason);
        bar->setActiveAction(bar->actions().constFirst());
        return true;
    }
    void close_menu_bar(QMenuBar* bar) {
        bar->setActiveAction(nullptr);
        menu_bar_ = nullptr;
        if (back_to_) back_to_->setFocus(Qt::MenuBarFocusReason);
    }
    // Left and Right move through the commands; Return, Enter and Space run the marked one.
    bool menu_bar_key(QMenuBar* bar, int k) {
        const QList<QAction*> actions = bar->actions();
        QAction* current = bar->activeAction();
        const int at = current ? static_cast<int>(actions.indexOf(current)) : -1;
        switch (k) {
            case Qt::Key_Left:
            case Qt::Key_Right: {
                const int n = static_cast<int>(actions.size());
                const int next = ((at < 0 ? 0 : at) + (k == Qt::Key_Right ? 1 : n - 1)) % n;
                bar->setActiveAction(actions.at(next));
                return true;
            }
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                close_menu_bar(bar);
                if (current) current->trigger();
                return true;
            case Qt::Key_Escape:
            case Qt::Key_F10:
                close_menu_bar(bar);
                return true;
            default:
                return false;
        }
    }

    QPointer<QMenuBar> menu_bar_;
    QPointer<QWidget> back_to_;
    bool alt_alone_ = false;
};

}  // namespace

void install_keyboard_access() {
    const QString name = QStringLiteral("sendrilo-keyboard-access");
    if (!qApp || qApp->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* keys = new KeyboardAccess(qApp);
    keys->setObjectName(name);
    qApp->installEventFilter(keys);
}

QString without_access_key(QString label) {
    static const QRegularExpression key(QStringLiteral("\\(&.\\)$"));
    return label.remove(key).remove(QLatin1Char('&'));
}

}  // namespace sendrilo

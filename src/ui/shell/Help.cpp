/*
 * Provides the program's single help window and F1 handling. Topics are stored as a dynamic
 * property on windows, controls, menus and actions. SetHelpTopic adds a window-wide F1 action that
 * asks ContextHelpTopic which topic to open. Menus get one shared event filter instead, because an
 * open popup keeps F1 from reaching the window.
 */
#include "ui/shell/Help.h"

#include "ui/shell/HelpWindow.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

QPointer<HelpWindow> &sharedHelpWindow()
{
    // The QPointer becomes null once the help window is deleted, so the next ShowHelp creates a
    // new one.
    static QPointer<HelpWindow> window;
    return window;
}

const char helpTopicProperty[] = "tavixHelpTopic";

} // namespace

void ShowHelp(QWidget *parent, int topic)
{
    QPointer<HelpWindow> &window = sharedHelpWindow();
    const bool created = window.isNull();
    // The window is created without a parent, so it does not belong to any caller's window.
    if (created)
        window = new HelpWindow;
    window->showPage(HelpTopicUrl(topic));
    // It is placed over the caller only when first created; a window already open stays where it
    // is.
    if (created)
        window->placeOver(parent);
    window->show();
    window->joinActiveModalDialog();
    window->raise();
    window->activateWindow();
}

void SetHelpTopic(QWidget *window, int topic)
{
    const bool keyInstalled = window->property(helpTopicProperty).isValid();
    window->setProperty(helpTopicProperty, topic);
    // A later call only changes the property, so each window keeps one F1 action.
    if (keyInstalled)
        return;
    auto *helpKey = new QAction(window);
    helpKey->setShortcut(QKeySequence::HelpContents);
    helpKey->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(helpKey, &QAction::triggered, window,
                     [window] { ShowHelp(window, ContextHelpTopic(window)); });
    window->addAction(helpKey);
}

int HelpTopicOf(const QWidget *window)
{
    bool ok = false;
    const int topic = window->property(helpTopicProperty).toInt(&ok);
    // A window that has never had SetHelpTopic has no property and gives -1.
    return ok ? topic : -1;
}

namespace {

int ownTopic(const QObject *object)
{
    bool ok = false;
    // A null object, or one without the property, leaves ok false and gives -1.
    const int topic = object ? object->property(helpTopicProperty).toInt(&ok) : 0;
    return ok ? topic : -1;
}

// F1 in an open menu: the popup has the keyboard, so the window's help key cannot hear it.
class MenuHelpKey : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *menu = qobject_cast<QMenu *>(watched);
        if (!menu || event->type() != QEvent::KeyPress ||
            static_cast<QKeyEvent *>(event)->key() != Qt::Key_F1)
            return false;
        int topic = ownTopic(menu->activeAction());
        // The lookup order is the highlighted action, then the menu itself, then the window that
        // owns the menu.
        if (topic < 0)
            topic = ownTopic(menu);
        QWidget *owner = menu->parentWidget() ? menu->parentWidget()->window() : nullptr;
        if (topic < 0 && owner)
            topic = HelpTopicOf(owner);
        // The menu closes before help opens, and returning true keeps F1 from reaching the menu.
        menu->close();
        ShowHelp(owner, topic);
        return true;
    }
};

} // namespace

void SetContextTopic(QObject *controlOrAction, int topic)
{
    controlOrAction->setProperty(helpTopicProperty, topic);
}

int ContextHelpTopic(const QWidget *window)
{
    const QWidget *focus = QApplication::focusWidget();
    // With no focus, or focus in another window, the window's own topic is used.
    if (!focus || focus->window() != window)
        return HelpTopicOf(window);
    if (const auto *bar = qobject_cast<const QMenuBar *>(focus)) {
        const QAction *active = bar->activeAction();
        // On the menu bar, the highlighted menu's own topic is tried first.
        const int topic = active ? ownTopic(active->menu()) : -1;
        if (topic >= 0)
            return topic;
    }
    // The walk goes from the focused control up through its parents, stopping before the window
    // itself; the nearest topic found wins.
    for (const QWidget *w = focus; w && w != window; w = w->parentWidget()) {
        const int topic = ownTopic(w);
        if (topic >= 0)
            return topic;
    }
    return HelpTopicOf(window);
}

void EnableMenuHelp(QMenu *menu)
{
    // A single filter is created on first use, owned by the application and shared by every menu.
    static MenuHelpKey *const filter = new MenuHelpKey(qApp);
    menu->installEventFilter(filter);
}

/*
 * Checks the main window's action tables in three ways. The real tables must yield no faults from
 * actionTableFaults. A small hand-made table is broken one way at a time, and each break must give
 * the exact fault messages. MainActions built on a QMainWindow must put its menus, actions and
 * toolbar entries where the tables say. expectedEntries rebuilds each menu's expected contents
 * from the action rows alone, so both the builder and the table can be compared to the same list.
 */
#include "ui/mainwin/MainActions.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

using namespace tavix;

namespace {

QString nameOf(const QAction *a)
{
    // Separators have no useful name, so "-" marks them; expectedEntries uses the same mark.
    return a->isSeparator() ? u"-"_qs : a->objectName();
}

// The menu's entries as the table writes them: names in order, "-" for a separator.
QStringList expectedEntries(const char *menu)
{
    QStringList entries;
    for (const MainActionRow &row : mainActionRows()) {
        // Rows whose menu is null belong to no menu and are skipped here.
        if (!row.menu || QLatin1String(row.menu) != QLatin1String(menu))
            continue;
        // The Separated flag puts a separator before its action, not after it.
        if (row.flags & MainActionRow::Separated)
            entries << u"-"_qs;
        entries << QLatin1String(row.name);
    }
    return entries;
}

} // namespace

class TestMainActions : public QObject
{
    Q_OBJECT
private slots:
    void theTablesAreSound()
    {
        const QStringList faults = actionTableFaults(mainMenuRows(), mainActionRows(),
                                                     actionPictureRows(), mainToolBarRow());
        // Every fault is joined into the failure message, so a single run lists them all.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; ")));
    }

    // Each fault of a table is named, so that no action is dropped unseen.
    void faultsOfATable_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("a menu that is not there")
            << 0 << QStringList{"Esci_Action: no menu Filee_Menu", "File_Menu holds no action"};
        QTest::newRow("a name twice") << 1 << QStringList{"Esci_Action is named twice"};
        QTest::newRow("a shortcut that does not read")
            << 2 << QStringList{"Esci_Action: no shortcut Alt+F44"};
        QTest::newRow("a picture for no action")
            << 3 << QStringList{"a picture for no action Uscita_Action"};
        QTest::newRow("a toolbar entry for no action")
            << 4 << QStringList{"a toolbar entry for no action Uscita_Action"};
        QTest::newRow("a menu without actions") << 5 << QStringList{"Vuoto_Menu holds no action"};
    }
    void faultsOfATable()
    {
        QFETCH(int, row);
        QFETCH(QStringList, faults);
        // The base case is one menu with one action, one picture entry and the toolbar row. Each
        // data row changes just one of these, so that every case expects only its own faults.
        const MainMenuRow menus[] = {{"File_Menu", "&File", 18}, {"Vuoto_Menu", "&Vuoto", 0}};
        const MainMenuRow fileOnly[] = {{"File_Menu", "&File", 18}};
        MainActionRow esci{"Esci_Action", "&Esci", "Esci", "Alt+F4", 0, "File_Menu", 0};
        MainActionRow actions[] = {esci, esci};
        ActionPictureRow pictures[] = {{"Esci_Action", "X", 0xb03030}};
        const char *toolBar[] = {"Esci_Action", ""};
        // Only the first copy of esci is used normally; the "a name twice" row widens the span to
        // both copies.
        std::span<const MainActionRow> used(actions, 1);
        std::span<const MainMenuRow> usedMenus = fileOnly;
        switch (row) {
        // A misspelt menu gives two faults: the action's menu does not exist, and File_Menu is
        // left with no action.
        case 0: actions[0].menu = "Filee_Menu"; break;
        case 1: used = actions; break;
        case 2: actions[0].shortcut = "Alt+F44"; break;
        case 3: pictures[0].name = "Uscita_Action"; break;
        case 4: toolBar[0] = "Uscita_Action"; break;
        // The added Vuoto_Menu has no action rows, which is reported as a fault.
        case 5: usedMenus = menus; break;
        }
        QCOMPARE(actionTableFaults(usedMenus, used, pictures, toolBar), faults);
    }

    // Built: the menus by name in the bar's order, each action in its menu where the table puts
    // it, the others held by the window, the toolbar in its order.
    void everyActionLandsWhereTheTableSays()
    {
        QMainWindow window;
        auto *toolBar = window.addToolBar(u"Azioni"_qs);
        const MainActions actions(&window, window.menuBar(), toolBar);

        QStringList bar;
        for (const QAction *entry : window.menuBar()->actions())
            bar << entry->menu()->objectName();
        QStringList menuNames;
        for (const MainMenuRow &m : mainMenuRows())
            menuNames << QLatin1String(m.name);
        QCOMPARE(bar, menuNames);

        for (const MainMenuRow &m : mainMenuRows()) {
            QStringList entries;
            for (const QAction *a : actions.menu(QLatin1String(m.name))->actions())
                entries << nameOf(a);
            QCOMPARE(entries, expectedEntries(m.name));
        }
        for (const MainActionRow &row : mainActionRows()) {
            QAction *a = actions.action(QLatin1String(row.name));
            QCOMPARE(a->parent(), &window);
            // Every action is parented to the window, but only the actions without a menu are also
            // added to the window's own action list.
            QCOMPARE(window.actions().contains(a), !row.menu);
        }

        QStringList tools;
        for (const QAction *a : toolBar->actions())
            tools << (a->isSeparator() ? QString() : a->objectName());
        QStringList expected;
        for (const char *name : mainToolBarRow())
            expected << QLatin1String(name);
        QCOMPARE(tools, expected);
    }

    // The hint's short part is the tooltip, the long part the status panel's text.
    void hintsAndShortcuts()
    {
        QMainWindow window;
        const MainActions actions(&window, window.menuBar(), window.addToolBar(u"Azioni"_qs));
        const QAction *stampa = actions.action(u"StampaElenco_Action"_qs);
        QCOMPARE(stampa->toolTip(), u"Stampa elenco"_qs);
        QCOMPARE(stampa->statusTip(), u"Stampa l'elenco dei PF visualizzati"_qs);
        // The shortcut text from the table must parse into the same key sequence as
        // Ctrl+Shift+F12.
        QCOMPARE(stampa->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12));
        QCOMPARE(actions.action(u"SelComune_Action"_qs)->shortcut(), QKeySequence(Qt::Key_F10));
        QVERIFY(actions.action(u"VisualizzaMappa_Action"_qs)->isCheckable());
        // The title keeps its '&' mnemonic marker and the accented letter exactly as the table
        // gives them.
        QCOMPARE(actions.menu(u"Utilita_Menu"_qs)->title(), u"&Utilità"_qs);
    }
};

QTEST_MAIN(TestMainActions)
#include "tst_mainactions.moc"

// The main window's menus, actions and toolbar: one table each, built in one place.
#include "ui/mainwin/MainActions.h"

#include "ui/mainwin/ActionIcons.h"
#include "ui/shell/Help.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>

namespace tavix {

namespace {

using enum MainActionRow::Flag;

// RGB colours of the action pictures, passed to QColor in buildActions.
constexpr QRgb kBlue = 0x2f5da8, kGreen = 0x2e8b57, kGrey = 0x606060, kOrange = 0xc86e1e,
               kRed = 0xb03030;

// clang-format off
const MainMenuRow kMenus[] = {
    {"File_Menu",       QT_TR_NOOP("&File"),       18},
    {"Selezioni_Menu",  QT_TR_NOOP("&Selezioni"),  19},
    {"Utilita_Menu",    QT_TR_NOOP("&Utilità"),    20},
    {"Visualizza_Menu", QT_TR_NOOP("&Visualizza"), 21},
    {"Strumenti_Menu",  QT_TR_NOOP("S&trumenti"),  24},
    {"Guida_Menu",      QT_TR_NOOP("&?"),          22},
};

// Each row gives object name, caption, hint as "tool tip|status tip", portable shortcut text, help
// topic (0 for none), menu name and flags. A null menu keeps the action out of the menus and adds
// it to the window. Actions appear in their menu in table order, and Separated puts a separator
// above the action.
const MainActionRow kActions[] = {
    {"FileEsporta_Action", QT_TR_NOOP("&Esporta…"),
     QT_TR_NOOP("Esporta|Salva i PF visualizzati in CSV, GeoJSON, KML o GPX"),
     "", 43, "File_Menu", 0},
    {"StampaElenco_Action", QT_TR_NOOP("&Stampa elenco"),
     QT_TR_NOOP("Stampa elenco|Stampa l'elenco dei PF visualizzati"),
     "Ctrl+Shift+F12", 14, "File_Menu", 0},
    {"Esci_Action", QT_TR_NOOP("&Esci"), QT_TR_NOOP("Esci|Chiude il programma"),
     "Alt+F4", 0, "File_Menu", Separated},

    {"SelListaFogli_Action", QT_TR_NOOP("&Lista Fogli"),
     QT_TR_NOOP("Lista Fogli|Selezione dei PF di una lista di fogli"),
     "F4", 5, "Selezioni_Menu", 0},
    {"SelIntFogli_Action", QT_TR_NOOP("&Intervallo fogli"),
     QT_TR_NOOP("Intervallo fogli|Selezione dei PF di un intervallo di fogli"),
     "F5", 7, "Selezioni_Menu", 0},
    {"SelListaPF_Action", QT_TR_NOOP("Lista &PF"),
     QT_TR_NOOP("Lista PF|Selezione di una lista di PF"),
     "F6", 6, "Selezioni_Menu", 0},
    {"SelPFFoglio_Action", QT_TR_NOOP("PF/&Foglio"),
     QT_TR_NOOP("PF/Foglio|Selezione di un PF di un foglio"),
     "F7", 8, "Selezioni_Menu", 0},
    {"SelZona_Action", QT_TR_NOOP("&Zona"),
     QT_TR_NOOP("Zona|Restringe i PF visualizzati a una zona circolare"),
     "F8", 10, "Selezioni_Menu", 0},
    {"SelAttendib_Action", QT_TR_NOOP("&Attendibilità planimetrica"),
     QT_TR_NOOP("Attendibilità|Selezione dei PF per intervallo di attendibilità planimetrica"),
     "F9", 9, "Selezioni_Menu", 0},

    {"UtilitaDistanzePF_Action", QT_TR_NOOP("&Distanze PF"),
     QT_TR_NOOP("Distanze PF|Calcola la distanza tra due PF"),
     "", 12, "Utilita_Menu", 0},
    {"UtilitaMatriceDistanze_Action", QT_TR_NOOP("&Matrice distanze"),
     QT_TR_NOOP("Matrice distanze|Distanze tra i PF selezionati nella griglia (da 2 a 10)"),
     "", 44, "Utilita_Menu", 0},
    {"UtilitaTriangolo_Action", QT_TR_NOOP("&Triangolo fiduciale"),
     QT_TR_NOOP("Triangolo fiduciale|Sceglie i tre PF attorno al punto del rilievo e ne "
                "verifica le distanze misurate"),
     "", 40, "Utilita_Menu", 0},
    {"UtilitaDataEstrazione_Action", QT_TR_NOOP("Data &estrazione TAF"),
     QT_TR_NOOP("Data estrazione TAF|Mostra la data di aggiornamento degli archivi TAF"),
     "", 23, "Utilita_Menu", 0},
    {"UtilitaDelImmagine", QT_TR_NOOP("&Richiesta cancellazione immagine"),
     QT_TR_NOOP("Cancellazione immagine|Chiede la cancellazione di un'immagine di un PF"),
     "", 27, "Utilita_Menu", 0},

    {"VisualizzaSchedaPF_Action", QT_TR_NOOP("&Scheda PF selezionato"),
     QT_TR_NOOP("Scheda PF|Apre la scheda del PF selezionato nella griglia"),
     "", 15, "Visualizza_Menu", 0},
    {"VisualizzaMappa_Action", QT_TR_NOOP("&Mappa"),
     QT_TR_NOOP("Mappa|Mostra o nasconde la mappa dei PF visualizzati"),
     "", 42, "Visualizza_Menu", Checkable},
    {"VisualizzaSfondo_Action", QT_TR_NOOP("S&fondo"),
     QT_TR_NOOP("Sfondo|Mappa catastale o altro server WMS sotto i PF della mappa"),
     "", 42, "Visualizza_Menu", 0},
    {"MappaAllinea_Action", QT_TR_NOOP("&Allinea allo sfondo"),
     QT_TR_NOOP("Allinea|Trascinare i PF sul loro posto nello sfondo: lo sfondo del comune si adatta"),
     "", 42, "Visualizza_Menu", Checkable},
    {"MappaAllineaAzzera_Action", QT_TR_NOOP("A&zzera allineamento"),
     QT_TR_NOOP("Azzera allineamento|Toglie l'allineamento dello sfondo del comune"),
     "", 42, "Visualizza_Menu", 0},

    {"StrumentiImpGen_Action", QT_TR_NOOP("&Impostazioni generali"),
     QT_TR_NOOP("Impostazioni generali|Provincia e comune predefiniti, dati del tecnico"),
     "", 3, "Strumenti_Menu", 0},

    // F1 belongs to the window's help key, which opens the topic of what has the focus; the
    // menu only shows it.
    {"GuidaGuida_Action", QT_TR_NOOP("&Guida\tF1"),
     QT_TR_NOOP("Guida|Apre la guida del programma"),
     "", 2, "Guida_Menu", 0},
    {"GuidaUpdate_Action", QT_TR_NOOP("&Controlla aggiornamenti..."),
     QT_TR_NOOP("Aggiornamenti|Controlla se esiste una versione più recente del programma"),
     "", 22, "Guida_Menu", Separated},
    {"GuidaAbout_Action", QT_TR_NOOP("&Informazioni su..."),
     QT_TR_NOOP("Informazioni|Versione e dati del programma"),
     "", 22, "Guida_Menu", 0},

    // Only on the button SelComuni_SB; held by the window, so that F10 selects the whole
    // comune instead of opening the menu bar.
    {"SelComune_Action", QT_TR_NOOP("&Visualizza PF intero comune (F10)"),
     QT_TR_NOOP("Intero comune|Visualizza tutti i PF del comune scelto"),
     "F10", 0, nullptr, 0},
};

// Each row names an action, its mark, colour and picture name for ActionIcon. Actions without a
// row get no icon, e.g. VisualizzaSfondo_Action or MappaAllinea_Action.
const ActionPictureRow kPictures[] = {
    {"FileEsporta_Action",            "E",  kGrey,   "esporta"},
    {"Esci_Action",                   "X",  kRed,    "esci"},
    {"StampaElenco_Action",           "St", kGrey,   "stampa-elenco"},
    {"SelListaFogli_Action",          "LF", kBlue,   "lista-fogli"},
    {"SelIntFogli_Action",            "IF", kBlue,   "intervallo-fogli"},
    {"SelListaPF_Action",             "LP", kBlue,   "lista-pf"},
    {"SelPFFoglio_Action",            "PF", kBlue,   "pf-foglio"},
    {"SelZona_Action",                "Z",  kGreen,  "zona"},
    {"SelAttendib_Action",            "AP", kBlue,   "attendibilita"},
    {"SelComune_Action",              "C",  kBlue,   "comune"},
    {"UtilitaDistanzePF_Action",      "D",  kOrange, "distanze"},
    {"UtilitaMatriceDistanze_Action", "MD", kOrange, "matrice"},
    {"UtilitaDataEstrazione_Action",  "DT", kOrange, "data-estrazione"},
    {"UtilitaDelImmagine",            "CI", kRed,    "cancellazione-immagine"},
    {"VisualizzaSchedaPF_Action",     "S",  kGreen,  "scheda"},
    {"VisualizzaMappa_Action",        "M",  kGreen,  "mappa"},
    {"UtilitaTriangolo_Action",       "T",  kOrange, "triangolo"},
    {"StrumentiImpGen_Action",        "I",  kGrey,   "impostazioni"},
    {"GuidaGuida_Action",             "?",  kBlue,   "guida"},
    {"GuidaUpdate_Action",            "A",  kGreen,  "aggiornamenti"},
    {"GuidaAbout_Action",             "i",  kBlue,   "informazioni"},
};

// Toolbar entries in order; an empty string places a separator.
const char *const kToolBar[] = {
    "Esci_Action", "StampaElenco_Action", "",
    "SelListaFogli_Action", "SelListaPF_Action", "SelIntFogli_Action", "SelPFFoglio_Action",
    "SelAttendib_Action", "SelZona_Action", "",
    "UtilitaDistanzePF_Action", "VisualizzaMappa_Action",
};
// clang-format on

QString text(const char *latin1)
{
    // The tables hold Latin-1 literals, turned into QString here for lookups and object names.
    return QString::fromLatin1(latin1);
}

} // namespace

std::span<const MainMenuRow> mainMenuRows()
{
    return kMenus;
}

std::span<const MainActionRow> mainActionRows()
{
    return kActions;
}

std::span<const ActionPictureRow> actionPictureRows()
{
    return kPictures;
}

std::span<const char *const> mainToolBarRow()
{
    return kToolBar;
}

// Checks the tables against each other and returns one text per fault, or an empty list when they
// agree. Names must be unique across menus and actions, each action's menu must exist and each
// shortcut must survive a PortableText round trip. Each menu must hold an action, and pictures and
// toolbar entries must name existing actions.
QStringList actionTableFaults(std::span<const MainMenuRow> menus,
                              std::span<const MainActionRow> actions,
                              std::span<const ActionPictureRow> pictures,
                              std::span<const char *const> toolBar)
{
    QStringList faults;
    QSet<QString> names, menuNames, actionNames, filledMenus;
    // One set serves menus and actions alike, so an action named like a menu is also reported as
    // named twice.
    const auto once = [&](const char *name) {
        if (names.contains(text(name)))
            faults << text(name) + QStringLiteral(" is named twice");
        names.insert(text(name));
    };
    for (const MainMenuRow &m : menus) {
        once(m.name);
        menuNames.insert(text(m.name));
    }
    for (const MainActionRow &a : actions) {
        once(a.name);
        actionNames.insert(text(a.name));
        // Menus are all read before this loop, so menuNames is complete here; a null menu is
        // allowed and not checked.
        if (a.menu && !menuNames.contains(text(a.menu)))
            faults << text(a.name) + QStringLiteral(": no menu ") + text(a.menu);
        if (a.menu)
            filledMenus.insert(text(a.menu));
        const QString keys = text(a.shortcut);
        // An empty shortcut round-trips to empty and passes; a text that QKeySequence does not
        // give back unchanged, such as a misspelt key name, is reported.
        if (QKeySequence::fromString(keys, QKeySequence::PortableText)
                .toString(QKeySequence::PortableText) != keys)
            faults << text(a.name) + QStringLiteral(": no shortcut ") + keys;
    }
    for (const MainMenuRow &m : menus)
        if (!filledMenus.contains(text(m.name)))
            faults << text(m.name) + QStringLiteral(" holds no action");
    for (const ActionPictureRow &p : pictures)
        if (!actionNames.contains(text(p.name)))
            faults << QStringLiteral("a picture for no action ") + text(p.name);
    // Empty names are separators and skip the check.
    for (const char *name : toolBar)
        if (*name && !actionNames.contains(text(name)))
            faults << QStringLiteral("a toolbar entry for no action ") + text(name);
    return faults;
}

MainActions::MainActions(QWidget *window, QMenuBar *bar, QToolBar *toolBar)
{
    const QStringList faults =
        actionTableFaults(mainMenuRows(), mainActionRows(), actionPictureRows(), mainToolBarRow());
    // Inconsistent tables stop the program at start-up with qFatal, before any menu or action is
    // built from them.
    if (!faults.isEmpty())
        qFatal("The main window's action tables: %s", qPrintable(faults.join(u"; ")));
    // The order matters: buildActions finds menus through menu(), and buildToolBar finds actions
    // through action(), and both are fatal on a missing name.
    buildMenus(bar);
    buildActions(window);
    buildToolBar(toolBar);
}

QAction *MainActions::action(const QString &name) const
{
    // value gives nullptr for an unknown name; the stop here means callers never receive a null
    // action.
    QAction *found = m_actions.value(name);
    if (!found)
        qFatal("The main window has no action %s", qPrintable(name));
    return found;
}

QMenu *MainActions::menu(const QString &name) const
{
    QMenu *found = m_menus.value(name);
    if (!found)
        qFatal("The main window has no menu %s", qPrintable(name));
    return found;
}

void MainActions::buildMenus(QMenuBar *bar)
{
    SetContextTopic(bar, 17);
    for (const MainMenuRow &row : mainMenuRows()) {
        QMenu *menu = bar->addMenu(tr(row.title));
        // The object name is the table name, the key of m_menus and the text that action rows name
        // in their menu field.
        menu->setObjectName(text(row.name));
        SetContextTopic(menu, row.helpTopic);
        EnableMenuHelp(menu);
        m_menus.insert(menu->objectName(), menu);
    }
}

void MainActions::buildActions(QWidget *window)
{
    for (const MainActionRow &row : mainActionRows()) {
        auto *a = new QAction(tr(row.caption), window);
        a->setObjectName(text(row.name));
        a->setShortcut(QKeySequence::fromString(text(row.shortcut), QKeySequence::PortableText));
        const QString hint = tr(row.hint);
        // A hint "Esci|Chiude il programma" gives the tool tip "Esci" and the status tip "Chiude
        // il programma"; a hint without '|' is used whole for both.
        a->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
        a->setStatusTip(hint.contains(QLatin1Char('|')) ? hint.section(QLatin1Char('|'), 1) : hint);
        // Topic 0 means none: the action gets neither What's This text nor a context topic.
        if (row.helpTopic > 0) {
            // What's This holds the topic number as text.
            a->setWhatsThis(QString::number(row.helpTopic));
            SetContextTopic(a, row.helpTopic);
        }
        a->setCheckable(row.flags & Checkable);
        // An action takes part in shortcut handling only when added to a widget, so actions
        // without a menu are added to the window.
        if (!row.menu) {
            window->addAction(a);
        } else {
            QMenu *m = menu(text(row.menu));
            // The separator goes above the action, closing the previous group of the same menu.
            if (row.flags & Separated)
                m->addSeparator();
            m->addAction(a);
        }
        m_actions.insert(a->objectName(), a);
    }
    // Pictures are set only after every action exists, since action() is fatal for an unknown
    // name.
    for (const ActionPictureRow &row : actionPictureRows())
        action(text(row.name))
            ->setIcon(ActionIcon(text(row.picture), text(row.mark), QColor(row.colour)));
}

void MainActions::buildToolBar(QToolBar *toolBar) const
{
    SetContextTopic(toolBar, 2);
    for (const char *name : mainToolBarRow()) {
        // An empty entry in the toolbar table places a separator.
        if (!*name)
            toolBar->addSeparator();
        else
            toolBar->addAction(action(text(name)));
    }
    // Every toolbar icon is shown at 24×24.
    toolBar->setIconSize(QSize(24, 24));
}

} // namespace tavix

#pragma once

#include "core/service/ResultTable.h"

#include <QHash>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QDockWidget;
class WaitWindowScope;

namespace Ui {
class TCRMainForm;
}

namespace tavix {

class ServerAccess;
class SettingsStore;
class TDM_Data;
class TafDBGrid;
class TafGridModel;
class TMisureForm;
class TSelCoordForm;
class TafMapView;
enum class ExportFormat;

// The main window: the province and comune, the selections and the grid of their result.
class TCRMainForm : public QMainWindow
{
    Q_OBJECT
public:
    TCRMainForm(SettingsStore &settings, TDM_Data &dataModule, ServerAccess &access,
                QWidget *parent = nullptr);
    ~TCRMainForm() override;

    // The rows of the last selection, shown by the grid.
    ResultTable ClientDataSet;
    // When true, the next change of the result applies the grid layout once.
    bool LayoutPending = false;
    // One entry per card printed in this run; sent to the service at close.
    QStringList PrintedCards;
    QString PrintBaseAddress;

    QAction *action(const QString &name) const;
    TafDBGrid *grid() const { return m_grid; }

    // Operations other windows use.
    void UpdateStatusLabels();
    void UpdateActionStates(bool resultShown);
    void RestoreDefaultComune();
    void BeginSearch();
    void EndSearch();
    void ShowSelectionResult(const QString &name, bool filtered);
    // After a list selection: the group entries of a result drawn from several comuni or
    // provinces, selected in their disabled list.
    void MarkGroupResult(bool severalComuni, bool severalProvinces);
    // The result changed (loaded, filtered, closed): refresh the grid, laying it out if pending.
    void DataSourceDataChange();

    // The first-start procedure, run once the window is on screen.
    void FirstStartMessage();

    // Selections and commands.
    void SelComune_ActionExecute();
    void Ripristina_SBClick();
    void SelZona_ActionExecute();
    void UtilitaDataEstrazione_ActionExecute();
    void GuidaUpdate_ActionExecute();
    void StrumentiImpGen_ActionExecute();
    void GuidaAbout_ActionExecute();
    void TAF_DBGridDblClick();
    void UtilitaDelImmagineExecute();

    // The five selections through their dialogs.
    void SelListaFogli_ActionExecute();
    void SelListaPF_ActionExecute();
    void SelIntFogli_ActionExecute();
    void SelPFFoglio_ActionExecute();
    void SelAttendib_ActionExecute();
    // Zone search, distances and list printing (CRMainZone.cpp).
    void ApplyZoneFilter(double north, double east, double radius);
    void UtilitaDistanzePF_ActionExecute();
    void StampaElenco_ActionExecute();
    TSelCoordForm *zoneDialog() const { return m_selCoord; }
    TMisureForm *distanceWindow() const { return m_misure; }

    // The map panel, the exports and the distance matrix (CRMainMap.cpp).
    TafMapView *mapView() const { return m_map; }
    void VisualizzaMappa_ActionToggled(bool on);
    void FileEsporta_ActionExecute();
    bool ExportShownRows(const QString &path, ExportFormat format);
    void UtilitaMatriceDistanze_ActionExecute();
    // The circle of a zone search, drawn on the map until the next unfiltered result.
    void ShowZoneOnMap(double north, double east, double radius);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupActions();
    void setupMenus();
    void setupToolBar();
    void setupChoiceLists();
    void setupGrid();
    void setupNavigator();
    void setupZoneTools();
    QAction *makeAction(const QString &name, const QString &caption, const QString &hint,
                        const QKeySequence &shortcut, int helpTopic);

    void FormShow();
    void FormResize();
    void Provincia_CBChange();
    void Comune_CBChange();
    bool comuneChosen() const;
    // `afterSearch` runs once the search has ended, before the result is shown.
    void runSelection(const QString &name, const std::function<QByteArray()> &query,
                      const std::function<void()> &afterSearch = {});
    void setupSelectionActions();
    void setupContextHelp();
    void runListSelection(bool sheetMode);
    void OpenSchedaPF();
    void setupMap();
    void syncMapSelection();
    QList<int> selectedGridRows() const;

    std::unique_ptr<Ui::TCRMainForm> m_ui;
    SettingsStore &m_settings;
    TDM_Data &m_data;
    ServerAccess &m_access;
    TafGridModel *m_model = nullptr;
    TafDBGrid *m_grid = nullptr;
    QHash<QString, QAction *> m_actions;
    std::unique_ptr<WaitWindowScope> m_wait;
    bool m_shown = false;
    TSelCoordForm *m_selCoord = nullptr;
    TMisureForm *m_misure = nullptr;
    TafMapView *m_map = nullptr;
    QDockWidget *m_mapDock = nullptr;
};

} // namespace tavix

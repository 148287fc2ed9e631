/*
 * Declares the main window, which holds the current result, the grid over it and its actions, and
 * hands each command to a controller object that works over that result. Commands arrive as
 * members of the window and are forwarded to the controller owning them. The window privately
 * implements MainView, which lets those controllers read the choice lists, toggle the searching
 * state, show a named result or go back to the empty state. Other windows reach the grid, the
 * actions and the controllers' child windows through the accessors here.
 */
#pragma once

#include "core/result/CurrentResult.h"
#include "ui/mainwin/CardCommands.h"
#include "ui/mainwin/DistanceMatrixCommand.h"
#include "ui/mainwin/ExportCommand.h"
#include "ui/mainwin/ListPrintCommand.h"
#include "ui/mainwin/MainView.h"
#include "ui/mainwin/MapPanel.h"
#include "ui/mainwin/ProgramCommands.h"
#include "ui/mainwin/SelectionCommands.h"
#include "ui/mainwin/SelectionRunner.h"
#include "ui/mainwin/SurveyCommands.h"
#include "ui/mainwin/ZoneTools.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

class QAction;
class QComboBox;

namespace Ui {
class TCRMainForm;
}

namespace tavix {

class MainActions;
class ServerAccess;
class SettingsStore;
class TDM_Data;
class TTriangoloFiducialeForm;
struct QueryOutcome;
class TafDBGrid;
class TafGridModel;

// The main window: the province and comune, the menus and toolbar, and the grid of the current
// result. Each feature is a controller of its own over the current result (selections, zone
// tools, map, export, distance matrix, list print, card, program commands); the window holds
// its lists, labels and action states, and its handlers hand each command to its controller.
class TCRMainForm : public QMainWindow, private MainView
{
    Q_OBJECT
public:
    // The settings, data module and server access are kept as references, not copies, so each must
    // outlive the window.
    TCRMainForm(SettingsStore &settings, TDM_Data &dataModule, ServerAccess &access,
                QWidget *parent = nullptr);
    ~TCRMainForm() override;

    // The rows the grid shows, their zone filter and pending layout.
    CurrentResult &result() { return m_result; }
    // Returns the action registered under that object name by makeAction, for example
    // "SelZona_Action".
    QAction *action(const QString &name) const;
    TafDBGrid *grid() const { return m_grid; }
    // These child windows belong to the controllers. The accessors dereference controller pointers
    // that start null, so they may only be called once the controllers exist.
    TSelCoordForm *zoneDialog() const { return m_zoneTools->zoneDialog(); }
    TMisureForm *distanceWindow() const { return m_zoneTools->distanceWindow(); }
    TafMapView *mapView() const { return m_mapPanel->view(); }
    TTriangoloFiducialeForm *triangleWindow() const { return m_survey->triangleWindow(); }

    // Operations other windows use.
    void UpdateStatusLabels();
    void UpdateActionStates(bool resultShown);
    void RestoreDefaultComune();
    // Overrides MainView, so a controller can mark a result that spans several comuni or several
    // provinces.
    void MarkGroupResult(bool severalComuni, bool severalProvinces) override;
    void ShowSelectionResult(const QString &name, bool filtered)
    {
        m_selections->ShowSelectionResult(name, filtered);
    }
    // The first-start procedure, run once the window is on screen.
    void FirstStartMessage();

    // The handlers: the window's own, then each command handed to its controller.
    void Ripristina_SBClick();
    // setupActions connects action triggers to these window members, and each one forwards,
    // unchecked, to the controller that owns the command.
    void SelComune_ActionExecute() { m_selectionCommands->SelComune_ActionExecute(); }
    void SelListaFogli_ActionExecute() { m_selectionCommands->SelListaFogli_ActionExecute(); }
    void SelListaPF_ActionExecute() { m_selectionCommands->SelListaPF_ActionExecute(); }
    void SelIntFogli_ActionExecute() { m_selectionCommands->SelIntFogli_ActionExecute(); }
    void SelPFFoglio_ActionExecute() { m_selectionCommands->SelPFFoglio_ActionExecute(); }
    void SelAttendib_ActionExecute() { m_selectionCommands->SelAttendib_ActionExecute(); }
    void SelZona_ActionExecute() { m_zoneTools->SelZona_ActionExecute(); }
    // Narrows the shown rows to a circle of the given radius around the north/east point, through
    // the zone tools.
    void ApplyZoneFilter(double north, double east, double radius)
    {
        m_zoneTools->ApplyZoneFilter(north, east, radius);
    }
    void UtilitaDistanzePF_ActionExecute() { m_zoneTools->UtilitaDistanzePF_ActionExecute(); }
    void StampaElenco_ActionExecute() { m_listPrint->StampaElenco_ActionExecute(); }
    void VisualizzaMappa_ActionToggled(bool on) { m_mapPanel->VisualizzaMappa_ActionToggled(on); }
    void FileEsporta_ActionExecute() { m_export->FileEsporta_ActionExecute(); }
    // Passes back the export controller's answer on whether the shown rows were written to path in
    // the given format.
    bool ExportShownRows(const QString &path, ExportFormat format)
    {
        return m_export->ExportShownRows(path, format);
    }
    void UtilitaMatriceDistanze_ActionExecute()
    {
        m_matrix->UtilitaMatriceDistanze_ActionExecute();
    }
    // A double-click on the grid and the card action VisualizzaSchedaPF_Action both arrive here.
    void TAF_DBGridDblClick() { m_card->TAF_DBGridDblClick(); }
    void UtilitaDelImmagineExecute() { m_card->UtilitaDelImmagineExecute(); }
    void UtilitaDataEstrazione_ActionExecute() { m_program->UtilitaDataEstrazione_ActionExecute(); }
    void UtilitaTriangolo_ActionExecute() { m_survey->UtilitaTriangolo_ActionExecute(); }
    void GuidaUpdate_ActionExecute() { m_program->GuidaUpdate_ActionExecute(); }
    void StrumentiImpGen_ActionExecute() { m_program->StrumentiImpGen_ActionExecute(); }
    void GuidaAbout_ActionExecute() { m_program->GuidaAbout_ActionExecute(); }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // MainView
    QWidget *widget() override { return this; }
    // MainView is inherited privately, so these overrides are reachable through a MainView
    // reference but are not part of the window's public interface.
    ChoiceLists choiceLists() const override;
    bool bothListsSelected() const override;
    void setSearching(bool searching) override;
    void showResult(const QString &name) override;
    void restoreEmpty() override;

    void setupChoiceLists();
    void setupGrid();
    void setupNavigator();
    void setupControllers();
    void connectActions();
    void setupContextHelp();

    void FormShow();
    void FormResize();
    void Provincia_CBChange();
    void Comune_CBChange();
    bool comuneChosen() const;

    // Members are initialised in declaration order, so the result is constructed before every
    // member below it.
    CurrentResult m_result;
    std::unique_ptr<Ui::TCRMainForm> m_ui;
    SettingsStore &m_settings;
    TDM_Data &m_data;
    ServerAccess &m_access;
    std::unique_ptr<MainActions> m_actions;
    // Grid model and grid start null and are valid only after they have been created.
    TafGridModel *m_model = nullptr;
    TafDBGrid *m_grid = nullptr;
    bool m_shown = false;

    // Controller pointers start null; every forwarding handler above dereferences them without a
    // check.
    SelectionRunner *m_selections = nullptr;
    SelectionCommands *m_selectionCommands = nullptr;
    ZoneTools *m_zoneTools = nullptr;
    MapPanel *m_mapPanel = nullptr;
    ExportCommand *m_export = nullptr;
    DistanceMatrixCommand *m_matrix = nullptr;
    ListPrintCommand *m_listPrint = nullptr;
    CardCommands *m_card = nullptr;
    ProgramCommands *m_program = nullptr;
    SurveyCommands *m_survey = nullptr;
};

} // namespace tavix

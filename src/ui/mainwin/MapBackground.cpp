/*
 * Keeps the map's base layer in step with the Sfondo menu, the settings and the current result.
 * choose() rebuilds the BaseLayer from the deployment's and the user's layers, stores the choice
 * and rebuilds the menu. followResult() drops the alignment pairs when the comune changes, and
 * dropped() adds a pair and refits. followResult, dropped and Azzera all end in applyFit, which
 * passes the stored local fit of the comune to the layer and the alignment marks to the map.
 */
#include "ui/mainwin/MapBackground.h"

#include "core/map/BaseLayerCatalogue.h"
#include "core/result/CurrentResult.h"
#include "core/service/ResultTable.h"
#include "core/settings/CRGestioneRegistro.h"
#include "ui/mainwin/TafMapView.h"
#include "ui/mainwin/WmsLayerDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace tavix {

MapBackground::MapBackground(CurrentResult &result, TafMapView *map, SettingsStore &settings,
                             QAction *sfondo, QAction *allinea, QAction *azzera, QWidget *window)
    : QObject(window), m_result(result), m_map(map), m_settings(settings), m_window(window),
      m_menu(new QMenu(window)), m_allinea(allinea), m_cache(TileCache::defaultFolder())
{
    m_menu->setObjectName(QStringLiteral("VisualizzaSfondo_Menu"));
    sfondo->setMenu(m_menu);
    connect(allinea, &QAction::toggled, this, &MapBackground::MappaAllinea_ActionToggled);
    connect(azzera, &QAction::triggered, this, &MapBackground::MappaAllineaAzzera_ActionTriggered);
    connect(&m_result, &CurrentResult::changed, this, &MapBackground::followResult);
    connect(m_map, &TafMapView::alignmentDropped, this, &MapBackground::dropped);
    // The layer remembered in the settings is chosen at start, and choose also builds the menu, so
    // the menu has its entries from construction on.
    const QList<WmsLayer> offered = deploymentBaseLayers() + userBaseLayers(m_settings);
    choose(chosenBaseLayer(m_settings, offered));
}

MapBackground::~MapBackground()
{
    // m_map is a QPointer, so the layer is detached only while the map still exists; the map holds
    // a raw pointer to m_layer, which is destroyed with this object.
    if (m_map)
        m_map->setBaseLayer(nullptr);
}

void MapBackground::buildMenu()
{
    // Rebuilt after every choice, so the entries follow the user's own layers and the check mark
    // follows the layer in force.
    m_menu->clear();
    auto *group = new QActionGroup(m_menu);
    const auto entry = [&](const QString &title, const QString &text) {
        QAction *a = m_menu->addAction(text);
        a->setCheckable(true);
        // The "Nessuno" entry, whose title is empty, is checked only when no layer is in force.
        a->setChecked(m_layer ? m_layer->layer().title == title : title.isEmpty());
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, title] { choose(title); });
    };
    entry(QString(), tr("Nessuno"));
    for (const WmsLayer &l : deploymentBaseLayers() + userBaseLayers(m_settings))
        entry(l.title, l.title);
    m_menu->addSeparator();
    connect(m_menu->addAction(tr("Aggiungi server WMS...")), &QAction::triggered, this,
            &MapBackground::addWms);
}

void MapBackground::choose(const QString &title)
{
    // Detached before the reset, so the map never draws through a layer already destroyed.
    m_map->setBaseLayer(nullptr);
    m_layer.reset();
    // The first layer with that title wins, deployment layers before the user's; an empty title,
    // or one no longer offered, leaves no layer.
    for (const WmsLayer &l : deploymentBaseLayers() + userBaseLayers(m_settings))
        if (!title.isEmpty() && l.title == title) {
            m_layer = std::make_unique<BaseLayer>(l, m_cache, m_fetcher);
            break;
        }
    // When nothing matched, "" is stored, so the next start opens with no layer.
    setChosenBaseLayer(m_settings, m_layer ? title : QString());
    if (m_layer) {
        m_map->setBaseLayer(m_layer.get());
        applyFit();
    }
    m_allinea->setEnabled(m_layer != nullptr);
    // Unchecking emits toggled, so MappaAllinea_ActionToggled(false) also stops aligning on the
    // map.
    if (!m_layer)
        m_allinea->setChecked(false);
    buildMenu();
}

void MapBackground::addWms()
{
    WmsLayerDialog dialog(m_window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QList<WmsLayer> own = userBaseLayers(m_settings);
    // A user layer with the new title is replaced, not added twice.
    own.removeIf([&](const WmsLayer &l) { return l.title == dialog.layer().title; });
    own << dialog.layer();
    setUserBaseLayers(m_settings, own);
    choose(dialog.layer().title);
}

void MapBackground::followResult()
{
    // Only a change of comune discards the pairs and the last fit; the stored fit of the new
    // comune is then applied.
    const QString comune = fitComune(m_result.table());
    if (comune == m_comune)
        return;
    m_comune = comune;
    m_pairs.clear();
    m_fit.reset();
    applyFit();
}

void MapBackground::MappaAllinea_ActionToggled(bool on)
{
    // Aligning stays off without a layer, even when the action is checked.
    m_map->setAligning(on && m_layer);
    if (on)
        m_pairs.clear(); // a new alignment starts from the pairs dropped now
}

void MapBackground::MappaAllineaAzzera_ActionTriggered()
{
    // With no comune nothing was stored, so only the pairs and the last fit are dropped.
    m_pairs.clear();
    m_fit.reset();
    if (!m_comune.isEmpty())
        setLocalFit(m_settings, m_comune, std::nullopt);
    applyFit();
}

// A PF dropped where the layer, as drawn now, shows it: its place in the layer's own plane
// is that point taken through the fit in force.
void MapBackground::dropped(int, QPointF from, QPointF to)
{
    const std::optional<Similarity> inForce =
        m_comune.isEmpty() ? std::nullopt : localFit(m_settings, m_comune);
    const QPointF onLayer = inForce ? inForce->apply(to) : to;
    // A PF dropped again replaces its earlier pair, matched by its place on the map, so each PF
    // counts once in the fit.
    std::erase_if(m_pairs, [&](const FitPair &p) { return p.from == from; });
    m_pairs.push_back({from, onLayer});
    m_fit = fitLocalCorrection(m_pairs);
    // When no fit comes from the pairs, the stored fit is left as it was.
    if (m_fit && !m_comune.isEmpty())
        setLocalFit(m_settings, m_comune, m_fit->transform);
    applyFit();
}

void MapBackground::applyFit()
{
    // The fit is read back from the settings, not taken from m_fit, so the layer follows what is
    // stored.
    const std::optional<Similarity> fit =
        m_comune.isEmpty() ? std::nullopt : localFit(m_settings, m_comune);
    if (m_layer)
        m_layer->setLocalFit(fit);
    QList<TafMapView::AlignmentMark> marks;
    if (m_fit && fit)
        for (std::size_t i = 0; i < m_pairs.size(); ++i) // the layer is drawn through the inverse
            marks.append({m_pairs[i].from, fit->unapply(m_pairs[i].to), m_fit->residuals[i]});
    m_map->setAlignmentMarks(marks);
}

} // namespace tavix

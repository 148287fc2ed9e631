#pragma once

#include "core/map/BaseLayer.h"
#include "core/map/TileCache.h"
#include "core/map/TileFetcher.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

namespace tavix {

class CurrentResult;
class SettingsStore;
class TafMapView;

// The map's base layer: chosen in "Visualizza > Sfondo" (none, the deployment's layers, the
// user's own WMS added there), fetched into the per-user cache, and aligned by hand
// ("Allinea"): PF dragged onto their place on the layer give the local fit of the comune,
// kept in the settings until "Azzera allineamento".
class MapBackground : public QObject
{
    Q_OBJECT
public:
    MapBackground(CurrentResult &result, TafMapView *map, SettingsStore &settings, QAction *sfondo,
                  QAction *allinea, QAction *azzera, QWidget *window);
    ~MapBackground() override;

    // "" chooses none.
    void choose(const QString &title);
    BaseLayer *layer() const { return m_layer.get(); }
    void MappaAllinea_ActionToggled(bool on);
    void MappaAllineaAzzera_ActionTriggered();

private:
    void buildMenu();
    void addWms();
    void followResult();
    void dropped(int row, QPointF from, QPointF to);
    void applyFit();

    CurrentResult &m_result;
    QPointer<TafMapView> m_map; // may go first when the window closes
    SettingsStore &m_settings;
    QWidget *m_window;
    QMenu *m_menu;
    QAction *m_allinea;
    TileCache m_cache;
    TileFetcher m_fetcher;
    std::unique_ptr<BaseLayer> m_layer;
    QString m_comune;
    std::vector<FitPair> m_pairs; // PF on the map -> its place in the layer's own plane
    std::optional<PlaneFit> m_fit;
};

} // namespace tavix

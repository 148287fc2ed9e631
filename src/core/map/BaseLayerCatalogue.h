#pragma once

#include "core/map/PlaneFit.h"
#include "core/map/WmsRequest.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavix {

class ResultTable;
class SettingsStore;

// The base layers a user may choose, as one line of text: layers separated by ";;", the
// fields of one by "|": title | address | version | layer names (blank separated) | format |
// EPSG codes (blank separated) | attribution | largest scale denominator (0: any).
// Layers with a fault are left out and the fault, in Italian, added to faults.
QList<WmsLayer> parseBaseLayers(const QString &text, QStringList *faults = nullptr);
QString baseLayerText(const WmsLayer &layer);
// One user layer checked: empty when sound, else what is wrong, in Italian.
QString baseLayerFault(const WmsLayer &layer);

// The deployment's list (TAVIX_BASE_LAYERS replaces it), then the user's own.
QList<WmsLayer> deploymentBaseLayers();
QList<WmsLayer> userBaseLayers(const SettingsStore &settings);
void setUserBaseLayers(SettingsStore &settings, const QList<WmsLayer> &layers);

// The chosen layer's title: "" when the user chose none, the first layer until the user
// chose.
QString chosenBaseLayer(const SettingsStore &settings, const QList<WmsLayer> &offered);
void setChosenBaseLayer(SettingsStore &settings, const QString &title);

// The comune a result's local fit is kept under: its "Comune" field, empty for an empty
// result.
QString fitComune(const ResultTable &table);
// The local fit of a comune (its cadastral code), kept until reset.
std::optional<Similarity> localFit(const SettingsStore &settings, const QString &comune);
void setLocalFit(SettingsStore &settings, const QString &comune,
                 const std::optional<Similarity> &fit);

} // namespace tavix

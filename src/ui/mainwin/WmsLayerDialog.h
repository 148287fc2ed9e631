#pragma once

#include "core/map/WmsRequest.h"

#include <QDialog>

#include <memory>

namespace Ui {
class WmsLayerDialog;
}

namespace tavix {

// A WMS server of the user's as a base layer: address, version, layers, format, CRS. OK is
// taken only when the fields make a sound layer; else the fault shows under them.
class WmsLayerDialog : public QDialog
{
    Q_OBJECT
public:
    explicit WmsLayerDialog(QWidget *parent = nullptr);
    ~WmsLayerDialog() override;

    WmsLayer layer() const;
    void accept() override;

private:
    std::unique_ptr<Ui::WmsLayerDialog> m_ui;
};

} // namespace tavix

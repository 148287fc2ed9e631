#pragma once

#include "core/geo/DistanceMatrix.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TMatriceDistanzeForm;
}

namespace tavix {

// The distances between every pair of the chosen PF, in a table that can be copied.
class TMatriceDistanzeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMatriceDistanzeForm(const DistanceMatrix &matrix, QWidget *parent = nullptr);
    ~TMatriceDistanzeForm() override;

    void CopiaBTClick(); // the matrix as tab-separated text on the clipboard

private:
    std::unique_ptr<Ui::TMatriceDistanzeForm> m_ui;
    DistanceMatrix m_matrix;
};

} // namespace tavix

/*
 * Shows a DistanceMatrix as a square table, with one row and one column per PF and the names as
 * both headers, and copies the matrix's own text to the clipboard.
 */
#include "ui/mainwin/CRMatriceDistanze.h"
#include "ui_CRMatriceDistanze.h"

#include "ui/shell/Help.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>

namespace tavix {

TMatriceDistanzeForm::TMatriceDistanzeForm(const DistanceMatrix &matrix, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TMatriceDistanzeForm>()), m_matrix(matrix)
{
    m_ui->setupUi(this);
    SetHelpTopic(this, 44);
    m_ui->SistemaLabel->setText(tr("Sistema di coordinate: %1").arg(matrix.system));
    QTableWidget *table = m_ui->Matrice_Table;
    table->setRowCount(matrix.size());
    table->setColumnCount(matrix.size());
    table->setHorizontalHeaderLabels(matrix.names);
    table->setVerticalHeaderLabels(matrix.names);
    for (int i = 0; i < matrix.size(); ++i)
        for (int j = 0; j < matrix.size(); ++j) {
            // The diagonal stays blank; every other cell shows the distance with three decimals,
            // e.g. 1234.5 becomes "1234.500".
            auto *cell =
                new QTableWidgetItem(i == j ? QString() : QString::number(matrix.at(i, j), 'f', 3));
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(i, j, cell);
        }
    table->resizeColumnsToContents();
    connect(m_ui->CopiaBT, &QPushButton::clicked, this, &TMatriceDistanzeForm::CopiaBTClick);
    connect(m_ui->ChiudiBT, &QPushButton::clicked, this, &QDialog::accept);
}

TMatriceDistanzeForm::~TMatriceDistanzeForm() = default;

void TMatriceDistanzeForm::CopiaBTClick()
{
    // Copies from the stored matrix rather than from the table, so the clipboard gets the matrix's
    // text() and not the rounded cells.
    QGuiApplication::clipboard()->setText(m_matrix.text());
}

} // namespace tavix

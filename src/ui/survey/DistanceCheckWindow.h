#pragma once

#include "core/survey/DistanceCheck.h"
#include "core/survey/MeasuredDistances.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace tavix {

class GaussBoagaConverter;
class PlaneReduction;
class ResultTable;

// What the verification report states besides the pairs.
struct DistanceCheckContext
{
    QString comune;      // "ROMA (H501)"
    QString technician;  // from the settings; may be empty
    QString surveyPoint; // the survey point as the triangle window shows it; may be empty
};

// "Verifica distanze": pairs of PF of a result, the horizontal distance measured now typed for
// each, the terrain, and per pair the TAF distance, the archive's measured distance, the
// reduced distance, the reference used, the difference, the tolerance and the verdict. Saved as
// CSV or printed as a one-page PDF report ("Stampa verifica"). Works on the result it was given
// while it is open (it is modal).
class TVerificaDistanzeForm : public QDialog
{
    Q_OBJECT
public:
    TVerificaDistanzeForm(const ResultTable &taf, MeasuredDistances measured,
                          DistanceCheckContext context, QWidget *parent = nullptr);
    ~TVerificaDistanzeForm() override;

    // A pair to check; a pair already listed (in either order) is not added twice.
    void addPair(const PfKey &first, const PfKey &second);
    // The checks of the pairs with a valid measured distance, in the list's order.
    std::vector<DistanceCheck> checks() const;

private:
    void buildControls();
    void addTypedPair();
    void recompute();
    void showCheck(int row, const std::optional<DistanceCheck> &check, const QString &refusal);
    void exportCsv();
    void printReport();
    Terrain terrain() const;

    const ResultTable &m_taf;
    MeasuredDistances m_measured;
    DistanceCheckContext m_context;
    std::unique_ptr<GaussBoagaConverter> m_converter;
    std::unique_ptr<PlaneReduction> m_reduction;
    std::unique_ptr<DistanceChecker> m_checker;
    std::vector<std::pair<PfKey, PfKey>> m_pairs;
    std::vector<std::optional<DistanceCheck>> m_checks; // per pair

    QComboBox *m_terrain = nullptr;
    QTableWidget *m_table = nullptr;
    QLineEdit *m_first = nullptr;
    QLineEdit *m_second = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace tavix

#pragma once

#include "core/survey/PfKey.h"

#include <QString>

#include <optional>
#include <vector>

namespace tavix {

class ResultTable;

// A distance between two PF measured in an earlier survey and registered by the archive.
struct MeasuredDistance
{
    PfKey first, second; // the smaller first
    double metres = 0;   // horizontal distance on the ground
    std::optional<double> sqm;
    QString protocollo;
    QString dataRilievo;
};

// The archive's measured distances of one answer (tipoquery Distanze_Misurate), looked up by
// unordered pair of PF. Rows lacking a PF, or with a distance that is not a positive number,
// are left out and counted; a pair given twice keeps its first row.
class MeasuredDistances
{
public:
    MeasuredDistances() = default;
    // Throws tavix::Error when an open table lacks one of the answer's fields; a closed table
    // gives an empty model.
    static MeasuredDistances fromTable(const ResultTable &table);

    const MeasuredDistance *find(const PfKey &a, const PfKey &b) const; // nullptr when absent
    std::vector<const MeasuredDistance *> of(const PfKey &pf) const;    // for the PF's card
    const std::vector<MeasuredDistance> &all() const { return m_rows; } // sorted by pair
    int leftOut() const { return m_leftOut; }

private:
    std::vector<MeasuredDistance> m_rows;
    int m_leftOut = 0;
};

} // namespace tavix

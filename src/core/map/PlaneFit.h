#pragma once

#include <QPointF>

#include <optional>
#include <vector>

namespace tavix {

// A plane similarity: x' = a x - b y + tx, y' = b x + a y + ty (scale √(a²+b²), rotation
// atan2(b, a)).
struct Similarity
{
    double a = 1, b = 0, tx = 0, ty = 0;
    QPointF apply(QPointF p) const
    {
        return {a * p.x() - b * p.y() + tx, b * p.x() + a * p.y() + ty};
    }
    // The point this similarity takes onto p.
    QPointF unapply(QPointF p) const;
    double scale() const;
    double rotationRadians() const;
    bool isIdentity() const { return a == 1 && b == 0 && tx == 0 && ty == 0; }
};

struct PlaneFit
{
    Similarity transform;
    std::vector<double> residuals; // metres, one per pair, in the order given
};

struct FitPair
{
    QPointF from; // where the point is drawn
    QPointF to;   // where the user put it
};

// The least-squares similarity taking every `from` onto its `to`; with one pair a translation.
// nullopt without pairs, with a non-finite coordinate, or when the `from` points coincide.
std::optional<PlaneFit> fitSimilarity(const std::vector<FitPair> &pairs);

// A similarity a datum's local error may be: scale within a part in a thousand, rotation within
// a tenth of a degree. Beyond, it is no correction of the datum.
bool isDatumCorrection(const Similarity &s);
// The local fit of dragged PF: the least-squares similarity when it is a datum correction, else
// the mean translation with its residuals (PF dropped by hand a pixel off over a short base
// turn the similarity by more than a datum does).
std::optional<PlaneFit> fitLocalCorrection(const std::vector<FitPair> &pairs);

} // namespace tavix

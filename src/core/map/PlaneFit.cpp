/*
 * Fits a plane similarity to pairs of drawn and user-placed points by least squares and reports
 * how far each pair misses. fitSimilarity solves in closed form around the two centroids.
 * fitLocalCorrection keeps that result only if isDatumCorrection accepts its scale and rotation;
 * otherwise it falls back to the mean shift. Both paths compute residuals through withResiduals.
 */
#include "core/map/PlaneFit.h"

#include <cmath>
#include <numbers>

namespace tavix {

double Similarity::scale() const
{
    return std::hypot(a, b);
}

QPointF Similarity::unapply(QPointF p) const
{
    // Removes the translation, then applies the inverse rotation and scale: the conjugate (a, -b)
    // divided by a² + b².
    const double dx = p.x() - tx, dy = p.y() - ty, n = a * a + b * b;
    return {(a * dx + b * dy) / n, (a * dy - b * dx) / n};
}

double Similarity::rotationRadians() const
{
    return std::atan2(b, a);
}

namespace {

PlaneFit withResiduals(const Similarity &s, const std::vector<FitPair> &pairs)
{
    PlaneFit fit{s, {}};
    for (const FitPair &p : pairs) {
        const QPointF d = s.apply(p.from) - p.to;
        fit.residuals.push_back(std::hypot(d.x(), d.y()));
    }
    return fit;
}

} // namespace

std::optional<PlaneFit> fitSimilarity(const std::vector<FitPair> &pairs)
{
    if (pairs.empty())
        return std::nullopt;
    for (const FitPair &p : pairs)
        if (!std::isfinite(p.from.x()) || !std::isfinite(p.from.y()) || !std::isfinite(p.to.x()) ||
            !std::isfinite(p.to.y()))
            return std::nullopt;
    const double n = double(pairs.size());
    QPointF fc, tc;
    for (const FitPair &p : pairs) {
        fc += p.from / n;
        tc += p.to / n;
    }
    Similarity s;
    // With one pair, a and b stay 1 and 0, so the fit is a pure translation.
    if (pairs.size() > 1) {
        double sab = 0, sa = 0, sb = 0;
        for (const FitPair &p : pairs) {
            const QPointF f = p.from - fc, t = p.to - tc;
            // Centred sums give a = Σ f·t / Σ|f|² and b = Σ f×t / Σ|f|². For f = (1, 0) and t =
            // (0, 1), a = 0 and b = 1: a 90° turn.
            sab += f.x() * f.x() + f.y() * f.y();
            sa += f.x() * t.x() + f.y() * t.y();
            sb += f.x() * t.y() - f.y() * t.x();
        }
        // Rejects from-points that all but coincide; the negation also rejects NaN.
        if (!(sab > 1e-6))
            return std::nullopt;
        s.a = sa / sab;
        s.b = sb / sab;
    }
    // The translation takes the from-centroid exactly onto the to-centroid.
    s.tx = tc.x() - (s.a * fc.x() - s.b * fc.y());
    s.ty = tc.y() - (s.b * fc.x() + s.a * fc.y());
    return withResiduals(s, pairs);
}

bool isDatumCorrection(const Similarity &s)
{
    // Scale must be within 1e-3 of 1 and rotation within 0.1°.
    return std::abs(s.scale() - 1) <= 1e-3 &&
           std::abs(s.rotationRadians()) <= 0.1 * std::numbers::pi / 180;
}

std::optional<PlaneFit> fitLocalCorrection(const std::vector<FitPair> &pairs)
{
    std::optional<PlaneFit> fit = fitSimilarity(pairs);
    if (!fit || isDatumCorrection(fit->transform))
        return fit;
    QPointF shift;
    for (const FitPair &p : pairs)
        shift += (p.to - p.from) / double(pairs.size());
    return withResiduals(Similarity{1, 0, shift.x(), shift.y()}, pairs);
}

} // namespace tavix

#include "core/map/PlaneFit.h"

#include <cmath>

namespace tavix {

double Similarity::scale() const
{
    return std::hypot(a, b);
}

QPointF Similarity::unapply(QPointF p) const
{
    const double dx = p.x() - tx, dy = p.y() - ty, n = a * a + b * b;
    return {(a * dx + b * dy) / n, (a * dy - b * dx) / n};
}

double Similarity::rotationRadians() const
{
    return std::atan2(b, a);
}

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
    if (pairs.size() > 1) {
        double sab = 0, sa = 0, sb = 0;
        for (const FitPair &p : pairs) {
            const QPointF f = p.from - fc, t = p.to - tc;
            sab += f.x() * f.x() + f.y() * f.y();
            sa += f.x() * t.x() + f.y() * t.y();
            sb += f.x() * t.y() - f.y() * t.x();
        }
        if (!(sab > 1e-6))
            return std::nullopt;
        s.a = sa / sab;
        s.b = sb / sab;
    }
    s.tx = tc.x() - (s.a * fc.x() - s.b * fc.y());
    s.ty = tc.y() - (s.b * fc.x() + s.a * fc.y());
    PlaneFit fit{s, {}};
    for (const FitPair &p : pairs) {
        const QPointF d = s.apply(p.from) - p.to;
        fit.residuals.push_back(std::hypot(d.x(), d.y()));
    }
    return fit;
}

} // namespace tavix

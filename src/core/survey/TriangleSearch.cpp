#include "core/survey/TriangleSearch.h"

#include "core/service/Error.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

namespace tavix {

namespace {

constexpr double MinAngleDegrees = 15.0;
constexpr double OutsideShare = 0.30;
// A vertex at distance r from an admissible triangle's point bounds its perimeter from below:
// the point is within 0.3 L of the longest side L, so r <= 1.3 L < 0.65 perimeter.
constexpr double ReachPerPerimeter = (1 + OutsideShare) / 2;

struct P
{
    double x, y;
};

double cross(P o, P a, P b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double segmentDistance(P point, P a, P b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t =
        std::clamp(((point.x - a.x) * dx + (point.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(point.x - (a.x + t * dx), point.y - (a.y + t * dy));
}

// The smallest angle, in degrees, of a triangle with sides a, b, c (opposite A, B, C).
double smallestAngle(double a, double b, double c)
{
    const double cosA = (b * b + c * c - a * a) / (2 * b * c);
    const double cosB = (a * a + c * c - b * b) / (2 * a * c);
    const double cosC = (a * a + b * b - c * c) / (2 * a * b);
    return std::acos(std::clamp(std::max({cosA, cosB, cosC}), -1.0, 1.0)) * 180 / std::numbers::pi;
}

// Whether the point is inside, outside one side near enough, or neither (nullopt).
std::optional<bool> pointPlace(P point, const P (&v)[3], const double (&side)[3])
{
    const double turn = cross(v[0], v[1], v[2]) > 0 ? 1.0 : -1.0;
    int outside = 0, edge = 0;
    for (int e = 0; e < 3; ++e)
        if (turn * cross(v[e], v[(e + 1) % 3], point) < 0) {
            ++outside;
            edge = e;
        }
    if (outside == 0)
        return true;
    if (outside > 1)
        return std::nullopt;
    // side[e] is the side from v[e] to v[e + 1].
    if (segmentDistance(point, v[edge], v[(edge + 1) % 3]) <= OutsideShare * side[edge])
        return false;
    return std::nullopt;
}

struct Ranked
{
    Triangle triangle;
    long long millimetres; // perimeter as printed
    int missing;           // reliability codes missing
    int knownSum;

    auto key() const
    {
        return std::tie(millimetres, missing, knownSum, triangle.pf[0], triangle.pf[1],
                        triangle.pf[2]);
    }
};

class Search
{
public:
    Search(const TriangleIndex &index, P point, int count)
        : m_index(index), m_point(point), m_count(std::size_t(count))
    {
    }

    void run(const std::vector<TriangleIndex::Candidate> &candidates);
    std::vector<Triangle> result() const;

private:
    // The perimeter no triangle beyond may reach to enter the best; infinite until K are known.
    double worst() const
    {
        return m_best.size() < m_count ? HUGE_VAL : double(m_best.back().millimetres) / 1000;
    }
    void consider(const TriangleIndex::Candidate *const (&c)[3], const double (&side)[3]);

    const TriangleIndex &m_index;
    P m_point;
    std::size_t m_count;
    std::vector<Ranked> m_best; // sorted, at most m_count
};

void Search::run(const std::vector<TriangleIndex::Candidate> &candidates)
{
    const std::size_t n = candidates.size();
    std::vector<double> d(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const TriangleIndex::Vertex &a = m_index.vertex(candidates[i].vertex),
                                        &b = m_index.vertex(candidates[j].vertex);
            d[i * n + j] = d[j * n + i] = std::hypot(a.east - b.east, a.north - b.north);
        }
    // Half a millimetre of slack, so that pruning never drops a tie as printed.
    constexpr double Slack = 0.0005;
    // k is the farthest vertex from the point: once it alone bounds the perimeter beyond the
    // worst kept, so do all after it.
    for (std::size_t k = 2; k < n; ++k) {
        if (candidates[k].distance / ReachPerPerimeter > worst() + Slack)
            break;
        for (std::size_t j = 1; j < k; ++j) {
            const double jk = d[j * n + k];
            if (2 * jk > worst() + Slack) // the perimeter exceeds twice any side
                continue;
            for (std::size_t i = 0; i < j; ++i) {
                const double ij = d[i * n + j], ik = d[i * n + k];
                if (ij + jk + ik > worst() + Slack)
                    continue;
                const TriangleIndex::Candidate *const c[3] = {&candidates[i], &candidates[j],
                                                              &candidates[k]};
                const double side[3] = {ij, jk, ik}; // i->j, j->k, k->i
                consider(c, side);
            }
        }
    }
}

void Search::consider(const TriangleIndex::Candidate *const (&c)[3], const double (&side)[3])
{
    if (std::min({side[0], side[1], side[2]}) <= 0)
        return;
    const TriangleIndex::Vertex *v[3] = {&m_index.vertex(c[0]->vertex),
                                         &m_index.vertex(c[1]->vertex),
                                         &m_index.vertex(c[2]->vertex)};
    const P corner[3] = {
        {v[0]->east, v[0]->north}, {v[1]->east, v[1]->north}, {v[2]->east, v[2]->north}};
    const std::optional<bool> inside = pointPlace(m_point, corner, side);
    if (!inside)
        return;
    // Opposite corner 0 is the side j->k, and so on.
    const double angle = smallestAngle(side[1], side[2], side[0]);
    if (!(angle >= MinAngleDegrees))
        return;
    Ranked r;
    std::sort(std::begin(v), std::end(v),
              [](const TriangleIndex::Vertex *a, const TriangleIndex::Vertex *b) {
                  return std::tie(a->pf, a->row) < std::tie(b->pf, b->row);
              });
    r.missing = r.knownSum = 0;
    for (int t = 0; t < 3; ++t) {
        r.triangle.rows[std::size_t(t)] = v[t]->row;
        r.triangle.pf[std::size_t(t)] = v[t]->pf;
        if (v[t]->reliability < 0)
            ++r.missing;
        else
            r.knownSum += v[t]->reliability;
    }
    r.triangle.perimeter = side[0] + side[1] + side[2];
    r.triangle.inside = *inside;
    r.triangle.minAngle = angle;
    if (r.missing == 0)
        r.triangle.reliabilitySum = r.knownSum;
    r.millimetres = std::llround(r.triangle.perimeter * 1000);
    const auto at =
        std::upper_bound(m_best.begin(), m_best.end(), r,
                         [](const Ranked &a, const Ranked &b) { return a.key() < b.key(); });
    if (std::size_t(at - m_best.begin()) >= m_count)
        return;
    m_best.insert(at, std::move(r));
    if (m_best.size() > m_count)
        m_best.pop_back();
}

std::vector<Triangle> Search::result() const
{
    std::vector<Triangle> out;
    for (const Ranked &r : m_best)
        out.push_back(r.triangle);
    return out;
}

} // namespace

std::vector<Triangle> searchTriangles(const TriangleIndex &index, const SurveyPosition &position,
                                      const TriangleSearchOptions &options)
{
    using O = TriangleSearchOptions;
    if (!(options.radius >= O::MinRadius && options.radius <= O::MaxRadius))
        throw Error(QStringLiteral("Raggio di ricerca non valido: da %1 a %2 m")
                        .arg(O::MinRadius)
                        .arg(O::MaxRadius));
    if (options.count < 1 || options.count > O::MaxCount)
        throw Error(QStringLiteral("Numero di triangoli non valido: da 1 a %1").arg(O::MaxCount));
    if (!std::isfinite(position.north) || !std::isfinite(position.east))
        throw Error(QStringLiteral("Coordinate del punto di rilievo non valide"));
    const std::optional<QPointF> p = index.planePoint(position);
    if (!p)
        return {};
    Search search(index, {p->x(), p->y()}, options.count);
    search.run(index.near(position, options.radius, O::MaxCandidates));
    return search.result();
}

QString triangleRulesNote(const TriangleSearchOptions &options)
{
    return QStringLiteral(
               "Triangoli di PF entro %1 m dal punto, nello stesso sistema (Gauss-Boaga, o "
               "Cassini-Soldner della stessa origine), con il punto interno, o esterno a un solo "
               "lato a "
               "una distanza da esso non oltre il 30% della sua lunghezza, e ogni angolo di almeno "
               "15 gradi. Ordinati per perimetro, poi per somma delle attendibilità planimetriche "
               "(minore prima, vuota se un codice manca e in tal caso dopo quelle complete), poi "
               "per PF.")
        .arg(options.radius, 0, 'f', 0);
}

} // namespace tavix

/*
 * Builds the demo's measured distances. Each code's Gauss-Boaga points are read from taf, and
 * ComuneSurveys turns them into distance lines in one file. That file is loaded through the same
 * importer as real files and then deleted. Each comune's generator is seeded by its code, so the
 * same archive yields the same distances.
 */
#include "demo/DemoDistances.h"

#include "demo/DemoRandom.h"
#include "storage/Database.h"
#include "storage/MeasuredDistanceImport.h"
#include "storage/MeasuredDistanceLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <set>
#include <stdexcept>

namespace tafserver {
namespace {

// Once this many distinct pairs are taken for a comune, every further pair is dropped.
constexpr std::size_t kMaxPairsPerComune = 300;
constexpr double kSurveyReach = 1500.0;  // metres from a survey's PF to the others it measures
constexpr double kClusterRadius = 600.0; // around the middle: every PF there starts a survey
constexpr std::size_t kNeighbours = 3;   // measured with each survey's PF, and among themselves
constexpr double kOutsideShare = 1.0 / 15.0;

struct Point
{
    PfEnd end;
    double north;
    double east;
};

double planeDistance(const Point &a, const Point &b)
{
    return std::hypot(a.north - b.north, a.east - b.east);
}

// The tolerance for urban terrain of the survey rules.
double urbanTolerance(double d)
{
    // The tolerance grows linearly up to 300 m: 100 m gives 0.05 + 0.13 = 0.18 m, and 300 m gives
    // 0.44 m. Beyond 300 m it stays at 0.45 m.
    return d <= 300.0 ? 0.05 + 0.0013 * d : 0.45;
}

// A PF's sheet number and allegato back from the archive's canonical sheet ("A34B").
PfEnd endOf(std::string_view sheet, int pf)
{
    // The first character is a digit, or a letter counting hundreds from 10: "A34B" gives 10·100 +
    // 34 = 1034 with allegato B. A final '0' means no allegato.
    const int hundreds = sheet[0] <= '9' ? sheet[0] - '0' : sheet[0] - 'A' + 10;
    return {hundreds * 100 + (sheet[1] - '0') * 10 + (sheet[2] - '0'),
            sheet[3] == '0' ? ' ' : sheet[3], pf};
}

std::vector<Point> gaussPoints(Database &db, const std::string &code)
{
    Statement &q = db.prepared("SELECT foglio, pf_num, nord, est FROM taf WHERE codice = ?1 AND "
                               "sezione = ?2 AND nord IS NOT NULL ORDER BY foglio, pf_num");
    // The section is the fifth character, or empty for a four-character code.
    q.bind(1, code.substr(0, 4)).bind(2, code.substr(4));
    std::vector<Point> points;
    while (q.step())
        points.push_back({endOf(q.text(0), static_cast<int>(q.integer(1))), q.real(2), q.real(3)});
    return points;
}

class ComuneSurveys
{
public:
    ComuneSurveys(const std::string &code, const std::vector<Point> &points, std::ostream &out)
        : m_code(code), m_points(points), m_out(out), m_rng("distanze:" + code)
    {
    }

    // Each point within 600 m of the point nearest the centroid starts a survey. Then max(3, n/10)
    // surveys start at random points, which may repeat; pair() drops any pair already written.
    void write()
    {
        if (m_points.size() < 2)
            return;
        const std::size_t middle = nearestTo(middleOfPoints());
        for (std::size_t i = 0; i < m_points.size(); ++i)
            if (planeDistance(m_points[i], m_points[middle]) <= kClusterRadius)
                survey(i);
        const std::size_t scattered = std::max<std::size_t>(3, m_points.size() / 10);
        for (std::size_t k = 0; k < scattered; ++k)
            survey(m_rng.next() % m_points.size());
    }

private:
    Point middleOfPoints() const
    {
        Point sum{};
        for (const Point &p : m_points) {
            sum.north += p.north / static_cast<double>(m_points.size());
            sum.east += p.east / static_cast<double>(m_points.size());
        }
        return sum;
    }

    // On a tie the lowest index wins.
    std::size_t nearestTo(const Point &at) const
    {
        std::size_t best = 0;
        for (std::size_t i = 1; i < m_points.size(); ++i)
            if (planeDistance(m_points[i], at) < planeDistance(m_points[best], at))
                best = i;
        return best;
    }

    // One survey: the PF and its nearest neighbours within reach, every pair among them.
    void survey(std::size_t centre)
    {
        std::vector<std::pair<double, std::size_t>> near;
        for (std::size_t i = 0; i < m_points.size(); ++i) {
            const double d = planeDistance(m_points[i], m_points[centre]);
            if (i != centre && d <= kSurveyReach)
                near.emplace_back(d, i);
        }
        // Only the three nearest points within reach are sorted, by distance and then by index.
        // The protocol and date are drawn once, so every pair of a survey shares them; four points
        // give six pairs.
        const std::size_t count = std::min(kNeighbours, near.size());
        std::partial_sort(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(count),
                          near.end());
        std::vector<std::size_t> measured{centre};
        for (std::size_t k = 0; k < count; ++k)
            measured.push_back(near[k].second);
        const int year = m_rng.range(1995, 2024);
        char text[32];
        std::snprintf(text, sizeof text, "%04d/%07d", year, m_rng.range(1, 999999));
        const std::string protocol = text;
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, m_rng.range(1, 12),
                      m_rng.range(1, 28));
        const std::string date = text;
        for (std::size_t a = 0; a < measured.size(); ++a)
            for (std::size_t b = a + 1; b < measured.size(); ++b)
                pair(measured[a], measured[b], protocol, date);
    }

    void pair(std::size_t a, std::size_t b, const std::string &protocol, const std::string &date)
    {
        // A pair is keyed smaller index first, so (a, b) and (b, a) count once. The key is stored
        // before the 1 m check, so a pair refused there still uses up the cap.
        if (m_pairs.size() >= kMaxPairsPerComune ||
            !m_pairs.emplace(std::min(a, b), std::max(a, b)).second)
            return;
        const double plane = planeDistance(m_points[a], m_points[b]);
        if (plane < 1.0)
            return; // no survey measures two marks on one spot
        const double tolerance = urbanTolerance(plane);
        // In 1 pair of 15 the error is 1.4 to 3 times the tolerance, with a random sign. Otherwise
        // two uniform draws minus one give a spread centred on zero, scaled to 0.9 of the
        // tolerance. At 100 m, where the tolerance is 0.18 m, the outside errors lie between 0.252
        // and 0.54 m.
        const double error =
            m_rng.chance(kOutsideShare)
                ? (m_rng.chance(0.5) ? 1 : -1) * tolerance * m_rng.between(1.4, 3.0)
                : (m_rng.uniform() + m_rng.uniform() - 1.0) * 0.9 * tolerance;
        MeasuredDistance d;
        d.codice = m_code.substr(0, 4);
        d.sezione = m_code.substr(4);
        d.first = m_points[a].end;
        d.second = m_points[b].end;
        d.distanza = plane + error;
        d.sqm = std::round(m_rng.between(0.008, 0.04) * 1000) / 1000;
        d.protocollo = protocol;
        d.data = date;
        m_out << formatDistanceLine(d) << "\r\n";
    }

    const std::string &m_code;
    const std::vector<Point> &m_points;
    std::ostream &m_out;
    DemoRandom m_rng;
    std::set<std::pair<std::size_t, std::size_t>> m_pairs;
};

} // namespace

long seedDemoDistances(Database &db, const std::vector<std::string> &codes,
                       const std::filesystem::path &folder, std::ostream &log)
{
    const std::filesystem::path path = folder / "DISTANZE_MISURATE.TXT";
    {
        // The stream is closed at the end of this block, before the importer reads the file.
        std::ofstream out(path, std::ios::binary);
        for (const std::string &code : codes) {
            const std::vector<Point> points = gaussPoints(db, code);
            ComuneSurveys(code, points, out).write();
        }
        if (!out.flush())
            throw std::runtime_error("errore di scrittura di " + path.string());
    }
    // The file is removed once the import returns. Any refused line makes the whole seed fail.
    const DistanceImportResult result = importDistanceFiles(db, {path.string()}, localDate(), log);
    std::filesystem::remove(path);
    if (result.refused > 0)
        throw std::runtime_error("distanze misurate del demo rifiutate dall'importatore");
    return result.read;
}

} // namespace tafserver

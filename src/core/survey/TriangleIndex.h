#pragma once

#include "core/geo/CommonPlane.h"
#include "core/survey/PfKey.h"

#include <QStringList>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tavix {

class GaussBoagaConverter;
class ResultTable;

// A survey point in one plane: Gauss-Boaga of a fuso, or Cassini-Soldner of an origin
// (north = XCassini, east = YCassini).
struct SurveyPosition
{
    CommonPlane::Kind kind = CommonPlane::GaussBoaga;
    Fuso fuso = Fuso::Ovest;
    QString origin; // Cassini
    double north = 0, east = 0;
};

// The PF of a result by plane, in grid buckets, for the triangle search: built once per result
// and asked again as the survey point moves. Gauss-Boaga rows are taken into the fuso of most
// rows; Cassini-Soldner rows are grouped by origin. Keeps a reference to the converter.
class TriangleIndex
{
public:
    struct Vertex
    {
        int row = 0; // shown row of the result
        double east = 0, north = 0;
        int reliability = -1; // "Attendibilita_P" 0..99; -1 when missing or not a number
        PfKey pf;
    };
    struct Candidate
    {
        std::uint32_t vertex; // into vertices()
        double distance;      // from the survey point, metres
    };

    TriangleIndex(const ResultTable &table, const GaussBoagaConverter &converter);

    static constexpr double MaxRadius = 5000.0; // metres

    // The PF of the position's plane within `radius` (at most MaxRadius) of it, nearest first,
    // at most `limit`; none when the position is in no plane of the result (an unknown origin).
    std::vector<Candidate> near(const SurveyPosition &position, double radius,
                                std::size_t limit) const;
    const Vertex &vertex(std::uint32_t i) const { return m_vertices[i]; }
    // The position in the index's plane (x east, y north); nullopt when it has none there.
    std::optional<QPointF> planePoint(const SurveyPosition &position) const;

    Fuso gaussFuso() const { return m_fuso; }
    bool hasGauss() const { return !m_gauss.cells.empty(); }
    QStringList origins() const; // of the Cassini-Soldner groups, sorted
    // Where a shown row's PF stands in the index's planes; nullopt when it has no place.
    std::optional<SurveyPosition> positionOfRow(int row) const;

private:
    struct Group
    {
        std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells;
    };
    static constexpr double CellMetres = 500.0;
    static std::uint64_t cellKey(std::int64_t x, std::int64_t y);
    void addGauss(const ResultTable &table);
    void addCassini(const ResultTable &table);
    void put(Group &group, Vertex vertex);

    const GaussBoagaConverter &m_converter;
    std::vector<Vertex> m_vertices;
    Fuso m_fuso = Fuso::Ovest;
    Group m_gauss;
    std::unordered_map<QString, Group> m_cassini;
};

// A point typed as north and east, in the plane a survey of this result works in: Gauss-Boaga
// in the index's fuso; Cassini-Soldner of `cassiniOrigin` when given, or of the only origin of a
// result without Gauss-Boaga coordinates. Nullopt when the origin is not one of the result's,
// or the result has neither Gauss-Boaga nor exactly one origin.
std::optional<SurveyPosition> surveyPositionOf(const TriangleIndex &index, double north,
                                               double east, const QString &cassiniOrigin = {});

} // namespace tavix

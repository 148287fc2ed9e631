#pragma once

#include "core/geo/GaussBoaga.h"
#include "core/service/ResultTable.h"

#include <optional>
#include <vector>

namespace tavix {

// Where each shown row of a TAF result lies: its Gauss-Boaga plane point and its WGS84
// position. Rows are those the table shows (its filter respected), by their shown index.
struct TafGeoRow
{
    int row = 0;
    Fuso fuso = Fuso::Ovest;
    double east = 0, north = 0;
    GeoPoint wgs84;
};

struct TafGeoRows
{
    std::vector<TafGeoRow> located; // in row order
    int withoutGauss = 0;           // no Gauss-Boaga pair: Cassini-Soldner only
    int unconvertible = 0; // a pair whose fuso is unknown or contradicted, or outside Italy
    int rows = 0;          // shown rows

    int unlocated() const { return withoutGauss + unconvertible; }
};

// The Gauss-Boaga fields of a table, found once for many rows. readGaussRow() reads them and
// any positions appended to `read` into `cells`, in that order.
struct GaussFields
{
    int north = -1, east = -1, fuso = -1;
    std::vector<int> read; // north, east, fuso, then the caller's
    std::vector<ResultTable::RawCell> cells;

    static GaussFields of(const ResultTable &table);
    bool present() const { return north >= 0 && east >= 0; }
};

enum class GaussState { Missing, Unusable, Ok };
// A shown row's Gauss-Boaga pair and fuso into `out` (row, fuso, east, north). Missing: no pair
// (Cassini-Soldner only); Unusable: a value that is not a number, or a fuso that the text and
// the false easting do not agree on.
GaussState readGaussRow(const ResultTable &table, GaussFields &fields, int row, TafGeoRow &out);

// A closed table, or one without the Gauss-Boaga fields, has no located row.
TafGeoRows locateTafRows(const ResultTable &table, const GaussBoagaConverter &converter);

// The position of a field looked up without regard to case, -1 when the table lacks it.
int optionalField(const ResultTable &table, const QString &name);

// A cell as a number: a number field's value, or a text field's text read with "."; nullopt
// for a null and for a text that is not a number.
std::optional<double> cellNumber(const ResultTable &table, int row, int field);

// An Italian summary of the rows left out, empty when every row is located.
QString unlocatedSummary(const TafGeoRows &rows);

} // namespace tavix

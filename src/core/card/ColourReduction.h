#pragma once

#include <QList>
#include <QRgb>

#include <cstdint>
#include <vector>

namespace tavix {

// A palette of at most `maxColours` colours for a picture, and the palette index of any colour,
// without dithering: each colour goes to its own palette entry. Colours are gathered on a grid
// of 32 levels per channel; a cell's entry is the mean of the colours that fell in it, so a
// picture of few distinct colours keeps them exactly. More cells than entries are merged by
// median cut.
class ColourReduction
{
public:
    explicit ColourReduction(int maxColours) : m_maxColours(maxColours) {}

    void add(QRgb colour)
    {
        Cell &cell = m_cells[cellOf(colour)];
        ++cell.count;
        cell.red += qRed(colour);
        cell.green += qGreen(colour);
        cell.blue += qBlue(colour);
    }
    // Builds the palette from the colours added.
    void finish();

    const QList<QRgb> &palette() const { return m_palette; }
    int indexOf(QRgb colour) const { return m_index[cellOf(colour)]; }

    static int cellOf(QRgb colour)
    {
        return ((qRed(colour) >> 3) << 10) | ((qGreen(colour) >> 3) << 5) | (qBlue(colour) >> 3);
    }

private:
    struct Cell
    {
        std::uint64_t count = 0;
        std::uint64_t red = 0, green = 0, blue = 0;
    };
    static constexpr int kCells = 32 * 32 * 32;

    int m_maxColours;
    std::vector<Cell> m_cells = std::vector<Cell>(kCells);
    std::vector<std::uint8_t> m_index = std::vector<std::uint8_t>(kCells, 0);
    QList<QRgb> m_palette;
};

} // namespace tavix

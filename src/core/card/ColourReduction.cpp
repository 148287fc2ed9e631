#include "core/card/ColourReduction.h"

#include <algorithm>
#include <array>

namespace tavix {

namespace {

struct Box
{
    int begin, end;      // range in the list of used cells
    std::uint64_t count; // colours in the box
    int axis;            // channel of the widest extent: 0 red, 1 green, 2 blue
    int extent;          // that extent, in grid levels
};

int channel(int cell, int axis)
{
    return (cell >> (10 - 5 * axis)) & 31;
}

} // namespace

void ColourReduction::finish()
{
    std::vector<int> used;
    for (int cell = 0; cell < kCells; ++cell) {
        if (m_cells[size_t(cell)].count)
            used.push_back(cell);
    }

    auto makeBox = [&](int begin, int end) {
        Box box{begin, end, 0, 0, 0};
        std::array<int, 3> low{31, 31, 31}, high{0, 0, 0};
        for (int i = begin; i < end; ++i) {
            box.count += m_cells[size_t(used[size_t(i)])].count;
            for (int axis = 0; axis < 3; ++axis) {
                const int v = channel(used[size_t(i)], axis);
                low[size_t(axis)] = std::min(low[size_t(axis)], v);
                high[size_t(axis)] = std::max(high[size_t(axis)], v);
            }
        }
        for (int axis = 0; axis < 3; ++axis) {
            const int extent = high[size_t(axis)] - low[size_t(axis)];
            if (extent > box.extent) {
                box.extent = extent;
                box.axis = axis;
            }
        }
        return box;
    };

    std::vector<Box> boxes;
    if (!used.empty())
        boxes.push_back(makeBox(0, int(used.size())));
    // Split the box whose colours are most spread until the palette is full; a box of one cell
    // cannot be split.
    while (int(boxes.size()) < m_maxColours) {
        auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box &a, const Box &b) {
            return a.extent < b.extent || (a.extent == b.extent && a.count < b.count);
        });
        if (widest == boxes.end() || widest->extent == 0)
            break;
        const Box box = *widest;
        std::sort(used.begin() + box.begin, used.begin() + box.end,
                  [&](int a, int b) { return channel(a, box.axis) < channel(b, box.axis); });
        // The median colour, but never a split that leaves a side empty.
        std::uint64_t seen = 0;
        int split = box.begin + 1;
        for (int i = box.begin; i < box.end - 1; ++i) {
            seen += m_cells[size_t(used[size_t(i)])].count;
            split = i + 1;
            if (seen * 2 >= box.count)
                break;
        }
        *widest = makeBox(box.begin, split);
        boxes.push_back(makeBox(split, box.end));
    }

    m_palette.clear();
    for (const Box &box : boxes) {
        std::uint64_t count = 0, red = 0, green = 0, blue = 0;
        for (int i = box.begin; i < box.end; ++i) {
            const Cell &cell = m_cells[size_t(used[size_t(i)])];
            count += cell.count;
            red += cell.red;
            green += cell.green;
            blue += cell.blue;
            m_index[size_t(used[size_t(i)])] = std::uint8_t(m_palette.size());
        }
        auto mean = [count](std::uint64_t sum) { return int((sum + count / 2) / count); };
        m_palette.append(qRgb(mean(red), mean(green), mean(blue)));
    }
}

} // namespace tavix

#pragma once

#include "core/service/Error.h"
#include "core/service/PacketData.h"

#include <QByteArray>

namespace tavix {

// Bounds of a packet, far beyond any real answer (a TAF row has two dozen short fields): past
// them a packet is refused before its cells are allocated.
inline constexpr std::size_t kMaxPacketFields = 1'000;
inline constexpr std::size_t kMaxPacketCells = 16'000'000; // rows x fields
inline constexpr std::size_t kMaxPacketValueBytes = 64 * 1024;

// A packet over one of the bounds above.
class PacketBoundError : public Error
{
public:
    using Error::Error;
};

// Reads a data packet in one pass: the field declarations through pugixml, the rows with a
// scanner that fills the columns as it goes (numbers converted on the spot, texts copied
// once into the arena). Throws tavix::Error with an Italian message on any malformed input,
// PacketBoundError on a packet over the bounds.
PacketData readPacket(const QByteArray &packet);

// The numeric field types of the packet format; every other type is read as text.
bool isNumericFieldType(const QByteArray &type);

} // namespace tavix

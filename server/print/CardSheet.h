#pragma once
// The PF card as the print pages receive it: the packed fields taken apart by position, and the
// documents made from it (an HTML page to print from the browser, or a PDF).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tafserver {

enum class CardFormat { Html, Pdf };
enum class CardLayout { Norma, Pregeo };

// Image kinds in their order: detail monograph, photograph, map extract, auxiliary information.
enum CardImageKind { kMonografia = 0, kFotografia = 1, kEstratto = 2, kInfoAusiliaria = 3 };

struct CardSheet
{
    CardLayout layout = CardLayout::Norma;
    // Identity.
    std::string pf, foglio, codice, attendibilita, provincia, comune, sezione, allegato, particella;
    std::array<std::string, 4> rifPlanim, rifAltim;
    // Cassini X, Cassini Y, origin, Gauss north, Gauss east, fuso, height, altimetric reliability.
    std::array<std::string, 8> coordinates;
    std::array<std::string, 3> annotazioni;
    std::string tecnico, albo, qualifica, provinciaTecnico, sportello;
    // Per kind: whether the card had an image of it, and the picture the service holds.
    std::array<bool, 4> named{};
    std::array<std::string, 4> images; // PNG (or other stored format) bytes; empty for none
    std::string producedAt;            // "12/12/2026 14:05"

    bool hasCoordinates() const;
    // "PF07/0012/H501"
    std::string pfCode() const;
};

// Values separated by "-!-" (also after the last one), in UTF-8. nullopt, with `error` set to an
// Italian message, when the number of values is not the expected one.
std::optional<std::vector<std::string>> splitPacked(std::string_view packed, std::size_t expected,
                                                    const char *fieldName, std::string *error);

// The number of values of DatiFronte and DatiRetro (0: not sent) for a page.
struct PackedCounts
{
    std::size_t fronte;
    std::size_t retro;
};
PackedCounts packedCounts(CardFormat format, CardLayout layout);

// Fills the sheet from the split fields. Returns an Italian message when the identity cannot
// name a document (PF, foglio, codice, sezione in their archive forms) or front and back
// describe different points; empty when the sheet is sound.
std::string fillSheet(CardSheet &sheet, CardFormat format, const std::vector<std::string> &fronte,
                      const std::vector<std::string> &retro);

// The stored document's name: "07_0012_H501.html" or "H501-0012-07.PDF".
std::string documentName(const CardSheet &sheet, CardFormat format);

std::string cardHtml(const CardSheet &sheet);
std::string cardPdf(const CardSheet &sheet);

} // namespace tafserver

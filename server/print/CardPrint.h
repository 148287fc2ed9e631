#pragma once
// The four card print pages under the print folder: the standard card and the PREGEO layout,
// each as an HTML page or a PDF. The document is kept for the account that printed it, which
// fetches it with its credentials (PrintedCards.h).

#include "pages/Upload.h"
#include "print/CardSheet.h"

#include <array>
#include <filesystem>
#include <string_view>

namespace tafserver {

class Database;

struct CardPrintPage
{
    std::string_view name; // below the print folder
    CardFormat format;
    CardLayout layout;
};

inline constexpr std::array<CardPrintPage, 4> kCardPrintPages = {{
    {"stampa_scheda.php", CardFormat::Html, CardLayout::Norma},
    {"stampa_scheda_pregeo.php", CardFormat::Html, CardLayout::Pregeo},
    {"pdf_crea.php", CardFormat::Pdf, CardLayout::Norma},
    {"pdf_pregeo_crea.php", CardFormat::Pdf, CardLayout::Pregeo},
}};

// Checks the account, takes the fields apart and stores the document among the account's
// printed cards below `root`.
// Empty text when the document is stored, otherwise an Italian message for the user.
std::string printCard(Database &db, const std::filesystem::path &root, const CardPrintPage &page,
                      const FormFields &form, const std::string &address);

} // namespace tafserver

#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace tavix {

// What the print pages of the service receive from a card, and the rules that pack it.
// Pure functions: the card gathers the values, these build the fields.

inline const QString kFieldSeparator = QStringLiteral("-!-");

// The two print buttons, told apart by their tags.
enum class PrintOutput { Html = 10, Pdf = 20 };
// The items of the layout choice, in their order.
enum class CardLayout { Norma = 0, Pregeo = 1 };

// Each value followed by the separator, the last one too.
QString PackFields(const QStringList &values);

// "à è é ì ò ù" become the letter and an apostrophe; capitals are left as they are.
QString ReplaceAccents(const QString &text);

// `count` consecutive pieces of `size` characters, each trimmed; pieces past the end are empty
// and whatever lies beyond the last piece is not sent.
QStringList CutPieces(const QString &text, int size, int count);

// The PF as the card shows it: a one-character PF gets a "0" in front.
QString ShownPF(const QString &pf);

// Names under the print folder of the produced documents, and the printed-card entry.
QString HtmlDocumentName(const QString &pfShown, const QString &foglio, const QString &codice,
                         const QString &sezione);
QString PdfDocumentName(const QString &pfShown, const QString &foglio, const QString &codice,
                        const QString &sezione);
QString PrintedCardEntry(const QString &pfShown, const QString &foglio, const QString &codice);

// Everything a print takes from the card and the technician's settings.
struct CardPrintValues
{
    QString pfShown, foglio, codice, attendibilita, provincia, comune, sezione, allegato,
        particella;
    // The three memos' whole texts, line breaks as CR LF.
    QString rifPlanim, rifAltim, annotazioni;
    // X, Y, origin, north, east, fuso, height, altimetric reliability.
    std::array<QString, 8> coordinates;
    bool stampaCoord = true;
    // Per image kind in kind order: the downloaded file's path, empty when none or pending.
    std::array<QString, 4> images;
    QString tecnico, numeroAlbo, qualifica, provinciaTecnico, sportello;
};

struct CardPrintFields
{
    QString page; // after the print base address
    QString datiFronte;
    bool sendRetro = false;
    QString datiRetro;
    QString documentName; // after the print base address
};

// The identity block (9 values), the front block (31), the technician block (4).
QStringList IdentityBlock(const CardPrintValues &v);
QStringList FrontBlock(const CardPrintValues &v);
QStringList TechnicianBlock(const CardPrintValues &v);

// The fields, page and document of one print. `cardPrintPage` is the standard card's HTML page.
CardPrintFields BuildCardPrint(const CardPrintValues &v, PrintOutput output, CardLayout layout,
                               const QString &cardPrintPage);

// The checks made before any print, in their order. An empty message means all passed.
struct PrintCheckInput
{
    QString tecnico, rifPlanim, rifAltim, numIscrizTecnico;
    bool hasMapExtract = false; // downloaded or pending
    bool hasPhotograph = false;
};
struct PrintCheck
{
    QString message;
    QString caption;
    int flags = 0;
    QString focus; // object name of the control to focus; empty leaves the focus alone
    bool passed() const { return message.isEmpty(); }
};
PrintCheck CheckPrintData(const PrintCheckInput &in);

} // namespace tavix

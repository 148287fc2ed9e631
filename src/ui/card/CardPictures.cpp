/*
 * Lists which drawn picture each card button shows, by the button's object name. SetButtonPictures
 * skips rows whose button or picture is not found.
 */
#include "ui/card/CardPictures.h"

namespace tavix {

namespace {

// clang-format off
const ButtonPictureRow kCardPictures[] = {
    {"StampaBT",         "stampa"},
    {"PDF_BT",           "pdf"},
    {"Copyrigth_SB",     "copyright"},
    {"AiutoBT",          "guida"},
    {"OkBT",             "chiudi"},
};
// clang-format on

} // namespace

std::span<const ButtonPictureRow> cardPictureRows()
{
    return kCardPictures;
}

void SetCardPictures(QWidget *card)
{
    SetButtonPictures(card, kCardPictures);
}

} // namespace tavix

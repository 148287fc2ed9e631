#pragma once

#include "ui/controls/DrawnPicture.h"

#include <span>

class QWidget;

namespace tavix {

std::span<const ButtonPictureRow> cardPictureRows();

// The pictures of the card window's buttons (print, PDF, copyright, help, close).
void SetCardPictures(QWidget *card);

} // namespace tavix

#pragma once

#include "core/service/ImageKind.h"

#include <QChar>
#include <QImage>
#include <QString>

namespace tavix {

// The standard form of each image kind on the service.
struct ImageKindForm
{
    ImageKind kind;
    QChar letter; // "m", "f", "e", "a"
    int boxWidth; // the converted image's size
    int boxHeight;
    bool colour; // 256 colours; otherwise black and white
    int dotsPerInch;
    QString tipoimg; // the kind in a replacement request: "M", "F", "E", "A"
};
const ImageKindForm &FormOf(ImageKind kind);
// nullptr for a letter that names no kind (either case).
const ImageKindForm *FormOfLetter(QChar letter);

// Where an image of W by H lands in a box of BW by BH, proportions kept: every quotient and
// product rounded to the nearest integer with halves to even, centred with any odd pixel on the
// right and bottom. Never smaller than one pixel.
struct BoxFit
{
    int width, height, left, top;
    friend bool operator==(const BoxFit &, const BoxFit &) = default;
};
BoxFit FitIntoBox(int width, int height, int boxWidth, int boxHeight);

// The kind's standard form of a picture: colours reduced (a palette of 256 colours without
// dithering, or one bit per pixel by the picture's average brightness), fitted into the box on
// a white canvas, with the given resolution. Transparent parts count as white.
QImage NormalizedImage(const QImage &picture, const ImageKindForm &form, int dotsPerInch);

// Reads an image file in the format its extension names, turned upright as its camera noted.
// Throws tavix::Error with a message for the user when it cannot be read.
QImage ReadImageFile(const QString &path);

// Converts the image file to the kind's standard form and writes it as PNG to `target`.
// Throws tavix::Error when the source cannot be read or the target written.
void NormalizeImageTo(const QString &source, const ImageKindForm &form, int dotsPerInch,
                      const QString &target);

// The converted file of a kind: `imagesFolder` (ending with a separator), "esa" and the kind's
// letter, a PNG without extension, replaced when converted again. Empty for an empty source.
QString ConvertedImagePath(const QString &imagesFolder, QChar letter);
QString NormalizeImage(const QString &source, QChar letter, int dotsPerInch,
                       const QString &imagesFolder);

} // namespace tavix

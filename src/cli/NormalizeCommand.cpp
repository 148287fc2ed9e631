/*
 * Implements the normalize-image command. It reads one file, an image kind letter and an output
 * path, finds the kind's form from the letter, and converts the image to that form at the form's
 * own resolution. Missing or invalid input prints a usage line and returns 2.
 */
#include "cli/NormalizeCommand.h"

#include "core/card/ImageNormalize.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace tavix::cli {

int runNormalizeImage(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Converte un'immagine nella forma standard del suo tipo: m monografia, f fotografia,\n"
        "e estratto di mappa, a informazione ausiliaria."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("immagine da convertire"));
    parser.addOption(
        {QStringLiteral("kind"), QStringLiteral("tipo: m, f, e o a"), QStringLiteral("LETTERA")});
    parser.addOption(
        {QStringLiteral("out"), QStringLiteral("file PNG da scrivere"), QStringLiteral("FILE")});
    // Help is a plain --help option, not addHelpOption, so it has no -h or -? short form.
    parser.addOption({QStringLiteral("help"), QStringLiteral("mostra questo aiuto")});
    QTextStream err(stderr);
    // The parser treats the first element as the program name, so the incoming first element is
    // replaced by the command name before parsing.
    if (!parser.parse(QStringList{QStringLiteral("normalize-image")} + args.mid(1))) {
        err << "tavix-cli normalize-image: " << parser.errorText() << '\n';
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    const QStringList files = parser.positionalArguments();
    const QString kind = parser.value(QStringLiteral("kind"));
    const QString out = parser.value(QStringLiteral("out"));
    // The kind must be exactly one character; FormOfLetter yields null for a letter it does not
    // know, and that is refused below.
    const ImageKindForm *form = kind.size() == 1 ? FormOfLetter(kind.at(0)) : nullptr;
    if (files.size() != 1 || !form || out.isEmpty()) {
        err << "uso: tavix-cli normalize-image FILE --kind m|f|e|a --out FILE.png\n";
        return 2;
    }
    // The image is normalized at the form's own dotsPerInch.
    NormalizeImageTo(files.first(), *form, form->dotsPerInch, out);
    return 0;
}

} // namespace tavix::cli

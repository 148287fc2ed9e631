/*
 * Implements the encipher and decipher commands. Both share one parser setup, which takes
 * --key-text, --mask and one positional text. checkedInput validates these in a fixed order and
 * turns them into single-byte arrays. The result of the chosen transform is printed on standard
 * output. Every refusal prints the reason and a help hint on standard error and returns exit code
 * 2.
 */
#include "cli/CipherCommands.h"

#include "core/service/Cipher.h"
#include "core/service/Error.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace tavix::cli {

namespace {

// The exit code for every refused input; success returns 0.
constexpr int BadInput = 2;

struct CommandText
{
    QString name;
    QString description;
    QString input;     // name of the positional argument
    QString inputHelp; // its description
};

struct CipherInput
{
    QByteArray keySource;
    QByteArray mask;
    QByteArray text;
};

// Command-line text as the single-byte text the cipher works on.
QByteArray singleByte(const QString &text, const QString &what)
{
    // Any character above U+00FF is refused before toLatin1, which would otherwise silently
    // replace it; for example "€" (U+20AC) raises an error that names the option.
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            throw Error(QStringLiteral("%1: carattere non ammesso \"%2\" (solo caratteri Latin-1)")
                            .arg(what, c));
    }
    return text.toLatin1();
}

// The checks run in this order: both options present, a non-empty key, a mask that IsValidMask
// accepts, then exactly one positional argument. A text with spaces must be quoted so that it
// arrives as one argument.
CipherInput checkedInput(const QCommandLineParser &parser, const CommandText &command)
{
    if (!parser.isSet(QStringLiteral("key-text")))
        throw Error(QStringLiteral("manca l'opzione --key-text"));
    if (!parser.isSet(QStringLiteral("mask")))
        throw Error(QStringLiteral("manca l'opzione --mask"));
    const QString keyText = parser.value(QStringLiteral("key-text"));
    const QString mask = parser.value(QStringLiteral("mask"));
    if (keyText.isEmpty())
        throw Error(QStringLiteral("la chiave --key-text è vuota"));
    if (!IsValidMask(mask.toLatin1()))
        throw Error(QStringLiteral("la maschera --mask deve essere un numero intero, non \"%1\"")
                        .arg(mask));
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        throw Error(QStringLiteral("manca l'argomento %1").arg(command.input));
    if (positional.size() > 1)
        throw Error(
            QStringLiteral("troppi argomenti: racchiudere %1 tra virgolette").arg(command.input));
    // The mask has already passed IsValidMask, so it goes to the cipher as its Latin-1 bytes; the
    // key and text get the per-character check.
    return {singleByte(keyText, QStringLiteral("--key-text")), mask.toLatin1(),
            singleByte(positional.constFirst(), command.input)};
}

// An unknown option is reported by name first; any other parse failure falls back to the parser's
// own error text.
QString parseError(const QCommandLineParser &parser)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return QStringLiteral("opzione sconosciuta \"%1\"").arg(unknown.constFirst());
    return QStringLiteral("opzione senza valore o con un valore non ammesso (%1)")
        .arg(parser.errorText());
}

int badInput(const CommandText &command, const QString &reason)
{
    QTextStream(stderr) << "tavix-cli " << command.name << ": " << reason << "\n"
                        << "Usare \"tavix-cli " << command.name << " --help\" per l'aiuto.\n";
    return BadInput;
}

// transform is either encipher or decipher. --help is checked before any validation, so help works
// even when the required options are missing.
int runCipherCommand(const QStringList &args, const CommandText &command,
                     QString (*transform)(const CipherInput &))
{
    QCommandLineParser parser;
    parser.setApplicationDescription(command.description);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Mostra questo aiuto."));
    parser.addOption(help);
    parser.addOption({QStringLiteral("key-text"),
                      QStringLiteral("Sorgente del testo chiave (come KeyTextSource)."),
                      QStringLiteral("K")});
    parser.addOption({QStringLiteral("mask"),
                      QStringLiteral("Maschera decimale (come MaskSource)."), QStringLiteral("M")});
    parser.addPositionalArgument(command.input, command.inputHelp);

    if (!parser.parse(args))
        return badInput(command, parseError(parser));
    if (parser.isSet(help)) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    try {
        // An Error thrown by checkedInput or by the cipher itself becomes the same stderr message
        // and exit code 2.
        const QString result = transform(checkedInput(parser, command));
        QTextStream(stdout) << result << '\n';
        return 0;
    } catch (const Error &e) {
        return badInput(command, e.text());
    }
}

QString encipher(const CipherInput &input)
{
    // The enciphered result is read as Latin-1 bytes, so each byte becomes one character of the
    // printed value.
    return QString::fromLatin1(EncipherConstant(input.text, input.keySource, input.mask));
}

QString decipher(const CipherInput &input)
{
    // The decipher call takes the text as a pointer and a byte count rather than as a byte array.
    return QString::fromLatin1(
        DecipherConstant(input.text.constData(), input.text.size(), input.keySource, input.mask));
}

} // namespace

int runEncipher(const QStringList &args)
{
    const CommandText command{
        QStringLiteral("encipher"),
        QStringLiteral("Cifra TESTO e stampa il valore memorizzato (Base64)."),
        QStringLiteral("TESTO"), QStringLiteral("Il testo in chiaro.")};
    return runCipherCommand(args, command, encipher);
}

int runDecipher(const QStringList &args)
{
    const CommandText command{QStringLiteral("decipher"),
                              QStringLiteral("Decifra un valore memorizzato e stampa il testo."),
                              QStringLiteral("BASE64"), QStringLiteral("Il valore memorizzato.")};
    return runCipherCommand(args, command, decipher);
}

} // namespace tavix::cli

/*
 * Keeps named text and file fields in first-insertion order and serialises them into a
 * multipart/form-data body. A file field stores only its path; the file is read and Base64-encoded
 * each time body() runs, so a missing file fails there and not when it is added.
 */
#include "core/service/MultipartForm.h"

#include "core/service/Cp1252.h"
#include "core/service/Error.h"

#include <QCoreApplication>
#include <QFile>

namespace tavix {

void MultipartForm::addText(const QString &name, const QString &value)
{
    put({name, value, false});
}

void MultipartForm::addFile(const QString &name, const QString &path)
{
    put({name, path, true});
}

void MultipartForm::put(Field field)
{
    // A same-named field is overwritten in place, so order follows the first time a name was
    // added.
    for (Field &f : m_fields) {
        if (f.name == field.name) {
            f = std::move(field);
            return;
        }
    }
    m_fields.append(std::move(field));
}

QStringList MultipartForm::names() const
{
    QStringList out;
    for (const Field &f : m_fields)
        out << f.name;
    return out;
}

QByteArray MultipartForm::base64Lines(const QByteArray &data)
{
    const QByteArray plain = data.toBase64();
    QByteArray out;
    // Adds room for one CR per 64 characters.
    out.reserve(plain.size() + plain.size() / 64 + 1);
    for (qsizetype at = 0; at < plain.size(); at += 64) {
        const QByteArray group = plain.mid(at, 64);
        out += group;
        // Only full groups get a CR: 130 Base64 characters give 64+CR, 64+CR, 2; exactly 128 end
        // with a CR.
        if (group.size() == 64)
            out += '\r';
    }
    return out;
}

static QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(QCoreApplication::translate("tavix", "Impossibile leggere il file %1: %2")
                        .arg(path, file.errorString()));
    }
    return file.readAll();
}

QByteArray MultipartForm::body(const QByteArray &boundary) const
{
    QByteArray out;
    for (const Field &f : m_fields) {
        out += "--" + boundary + "\r\n";
        // The part headers carry no filename or Content-Type, only the name.
        out += "Content-Disposition: form-data; name=\"" + toCp1252(f.name) + "\"\r\n\r\n";
        out += f.isFile ? base64Lines(readWhole(f.value)) : toCp1252(f.value);
        out += "\r\n";
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

QByteArray MultipartForm::contentType(const QByteArray &boundary)
{
    return "multipart/form-data; boundary=" + boundary;
}

} // namespace tavix

/*
 * Maps each ImageKind to the service's answer and upload field names, and builds a downloaded
 * image's local file name from the remote path's last three characters and a per-kind suffix.
 */
#include "core/service/ImageKind.h"

namespace tavix {

QString imageAnswerField(ImageKind kind)
{
    switch (kind) {
    case ImageKind::DetailMonograph: return QStringLiteral("monografia_planim");
    case ImageKind::Photograph: return QStringLiteral("monografia_altim");
    case ImageKind::MapExtract: return QStringLiteral("emp");
    case ImageKind::AuxiliaryInfo: return QStringLiteral("info_ausiliarie");
    }
    // Reached only for a value outside the four enumerators, which gets an empty field name.
    return {};
}

QString imageUploadField(ImageKind kind)
{
    switch (kind) {
    case ImageKind::DetailMonograph: return QStringLiteral("file_planim");
    case ImageKind::Photograph: return QStringLiteral("file_altim");
    case ImageKind::MapExtract: return QStringLiteral("file_emp");
    case ImageKind::AuxiliaryInfo: return QStringLiteral("file_infoaus");
    }
    return {};
}

QString ImageLocalName(const QString &folder, const QString &remotePath, ImageKind kind)
{
    static const char *const suffixes[] = {"3a", "3b", "3c", "3d"};
    QString last3 = remotePath.right(3);
    for (QChar &c : last3) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isNull())
            c = QLatin1Char('_');
    }
    QString name = folder;
    const char *const marks[] = {"1", "2", ""};
    // For folder "d/" and remote path "x/7ab", last3 is "7ab" and the name becomes "d/71a2b". A
    // path shorter than three characters gives fewer pairs.
    for (int i = 0; i < last3.size(); ++i)
        name += last3.at(i) + QLatin1String(marks[i]);
    // The suffix is indexed by the enum's numeric value, so the array order must match the values
    // 0 to 3.
    return name + QLatin1String(suffixes[static_cast<int>(kind)]);
}

} // namespace tavix

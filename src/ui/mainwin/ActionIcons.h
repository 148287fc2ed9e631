#pragma once

#include <QIcon>
#include <QString>

namespace tavix {

// An action's picture: the drawn picture of that name when there is one, else a rounded tile in
// the command's colour with a short mark, drawn at run time.
QIcon ActionIcon(const QString &picture, const QString &mark, const QColor &colour);

} // namespace tavix

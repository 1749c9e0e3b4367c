#pragma once
// The program's own pictures, from its resources by name ("backup" is
// :/icons/backup.svg).

#include <QIcon>
#include <QString>

namespace tess::gui {

inline QIcon icon(const char* name) { return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name))); }

}  // namespace tess::gui

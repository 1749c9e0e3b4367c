#pragma once
// Texts between the program (UTF-8, CR LF line breaks) and Qt.

#include <QString>
#include <string>

namespace tess::gui {

// Line breaks of the program's texts become Qt's.
inline QString qs(const std::string& s) {
    QString q = QString::fromStdString(s);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return q;
}

inline std::string ss(const QString& q) { return q.toStdString(); }

}  // namespace tess::gui

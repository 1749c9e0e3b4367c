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

// A text the user chose (a group or backup name) where Qt would take "&" for an
// access key: menus, buttons, frame titles. Doubled, it shows as itself.
inline QString literal(const std::string& s) {
    QString q = qs(s);
    q.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return q;
}

// A caption of the string table with "&" put before its character at `index`, for
// windows whose documented captions carry no access key.
inline QString withMnemonic(const std::string& caption, int index) {
    QString q = qs(caption);
    if (index >= 0 && index < q.size()) q.insert(index, QLatin1Char('&'));
    return q;
}

// The same with "&" put before `key` where a word starts with it, else before its
// first appearance (either case); a caption without the letter stays as it is.
inline QString withAccessKey(const std::string& caption, QChar key) {
    QString q = qs(caption);
    qsizetype at = -1;
    for (qsizetype i = 0; i < q.size() && at < 0; ++i)
        if (q[i].toUpper() == key.toUpper() && (i == 0 || !q[i - 1].isLetterOrNumber())) at = i;
    if (at < 0) at = q.indexOf(key, 0, Qt::CaseInsensitive);
    if (at >= 0) q.insert(at, QLatin1Char('&'));
    return q;
}

}  // namespace tess::gui

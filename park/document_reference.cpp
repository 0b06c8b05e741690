// The reference text by which one document names another.

#include "park/document_reference.h"

namespace park {

QString perigrafhsxetikou(const QString& title) {
    if (title.isEmpty()) return QString();
    QString result = title.left(1);
    QString copy = title;
    qsizetype p = 0;  // position (from 1) of the last blank handled
    for (qsizetype at = copy.indexOf(' '); at >= 0; at = copy.indexOf(' ')) {
        p = at + 1;
        result += copy.mid(at + 1, 1);
        copy[at] = '0';
    }
    // Positions past the end of a short title supply nothing.
    if (result.size() < 3) result += copy.mid(p + 1, 2);
    return result;
}

QString document_reference(const QString& title, const QString& series, int64_t number) {
    return perigrafhsxetikou(title) + " " + series + "#" + QString::number(number);
}

}  // namespace park

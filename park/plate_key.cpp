#include "park/plate_key.h"

#include "common/kelvotools.h"

#include <array>
#include <utility>

namespace park {

namespace {

// Greek and Cyrillic capitals drawn like a Latin capital, and the Latin capital they look like.
const std::array<std::pair<char16_t, char16_t>, 30> kLookAlikes{{
    {u'\u0391', u'A'}, {u'\u0392', u'B'}, {u'\u0395', u'E'}, {u'\u0396', u'Z'}, {u'\u0397', u'H'},
    {u'\u0399', u'I'}, {u'\u039A', u'K'}, {u'\u039C', u'M'}, {u'\u039D', u'N'}, {u'\u039F', u'O'},
    {u'\u03A1', u'P'}, {u'\u03A4', u'T'}, {u'\u03A5', u'Y'}, {u'\u03A7', u'X'},  // Greek
    {u'\u0410', u'A'}, {u'\u0412', u'B'}, {u'\u0415', u'E'}, {u'\u041A', u'K'}, {u'\u041C', u'M'},
    {u'\u041D', u'H'}, {u'\u041E', u'O'}, {u'\u0420', u'P'}, {u'\u0421', u'C'}, {u'\u0422', u'T'},
    {u'\u0423', u'Y'}, {u'\u0425', u'X'}, {u'\u0406', u'I'}, {u'\u0408', u'J'}, {u'\u0405', u'S'},
    {u'\u04AE', u'Y'},  // Cyrillic
}};

QChar look_alike(QChar c) {
    for (const auto& [other, latin] : kLookAlikes)
        if (c.unicode() == other) return QChar(latin);
    return c;
}

// The character a search line makes of c: the line's first letter or digit; c when no line has it.
QChar searched(QChar c, const QStringList& searchLines) {
    for (const QString& line : searchLines) {
        if (!line.contains(c)) continue;
        for (QChar first : line)
            if (first.isLetterOrNumber()) return look_alike(fold_greek(QString(first)).toUpper().front());
    }
    return c;
}

}  // namespace

QString plate_key(const QString& plate, const QStringList& searchLines) {
    const QString folded = fold_greek(plate.normalized(QString::NormalizationForm_KC)).toUpper();
    QString key;
    key.reserve(folded.size());
    for (QChar c : folded) {
        // Dashes, dots, blanks and other marks are how a plate was typed, not which car it is.
        if (!c.isLetterOrNumber()) continue;
        key += look_alike(searched(c, searchLines));
    }
    return key;
}

}  // namespace park

// The plate and position rules: what a plate becomes as typed and stored, and what it may hold.

#include "park/plate_rules.h"

#include "common/kelvotools.h"

#include <algorithm>
#include <array>
#include <utility>

namespace park {

namespace {

// Greek capitals and what each becomes on an EU plate; an empty text removes the letter.
const std::array<std::pair<char16_t, const char*>, 24> kGreekToLatin{{
    {u'\u0391', "A"}, {u'\u0392', "B"}, {u'\u0393', ""},  {u'\u0394', ""},  {u'\u0395', "E"},
    {u'\u0396', "Z"}, {u'\u0397', "H"}, {u'\u0398', ""},  {u'\u0399', "I"}, {u'\u039A', "K"},
    {u'\u039B', ""},  {u'\u039C', "M"}, {u'\u039D', "N"}, {u'\u039E', ""},  {u'\u039F', "O"},
    {u'\u03A0', ""},  {u'\u03A1', "P"}, {u'\u03A3', ""},  {u'\u03A4', "T"}, {u'\u03A5', "Y"},
    {u'\u03A6', ""},  {u'\u03A7', "X"}, {u'\u03A8', ""},  {u'\u03A9', ""},
}};

// Latin letters that have no Greek look-alike and so cannot be on a Greek EU plate.
constexpr const char* kLatinWithoutLookAlike = "DFGJLQRSUVW";

QString to_latin_look_alikes(QString plate) {
    for (const auto& [greek, latin] : kGreekToLatin)
        plate.replace(QChar(greek), QString::fromLatin1(latin), Qt::CaseInsensitive);
    for (const char* c = kLatinWithoutLookAlike; *c; ++c)
        plate.remove(QChar::fromLatin1(*c), Qt::CaseInsensitive);
    return plate;
}

}  // namespace

QString normalise_typed_plate(const QString& typed, bool euplates) {
    QString plate = fold_greek(typed).toUpper();
    if (!euplates) return plate;
    plate.truncate(7);
    return to_latin_look_alikes(plate);
}

QString normalise_plate(const QString& text, bool euplates) {
    const QString plate = fold_greek(text).toUpper();
    return euplates ? to_latin_look_alikes(plate) : plate;
}

bool plate_follows_rules(const QString& plate, bool euplates) {
    if (plate.size() < 4) return false;
    if (euplates && plate.size() != 7) return false;
    return plate_characters_valid(plate, euplates);
}

bool plate_characters_valid(const QString& plate, bool euplates) {
    return std::all_of(plate.begin(), plate.end(), [euplates](QChar c) {
        // Quotes, dashes and dots are written on some plates typed by hand.
        if (c.isPunct()) return true;
        if (euplates) return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        // Letters (Greek or Latin) are capitals by now; a letter that has no capital form stays out.
        return c.isDigit() || (c.isLetter() && c.isUpper());
    });
}

bool position_characters_valid(const QString& position) {
    return std::all_of(position.begin(), position.end(), [](QChar c) {
        if (c == u' ') return true;
        if (c.isLetterOrNumber() || c.isPunct() || c.isSymbol()) return true;
        return false;
    });
}

}  // namespace park

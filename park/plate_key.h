#pragma once
// The key under which two spellings of one plate are the same car: the look-alike letters of the
// search lines and of the Greek, Cyrillic and Latin alphabets, full-width and other compatibility
// forms, case and accents folded, and the dashes, dots and blanks of hand-typed plates dropped.

#include <QString>
#include <QStringList>

namespace park {

// The key of a plate. searchLines are the look-alike search lines ("[AΑ]"): the characters of one
// line count as one; every line's first letter or digit stands for it.
QString plate_key(const QString& plate, const QStringList& searchLines = {});

}  // namespace park

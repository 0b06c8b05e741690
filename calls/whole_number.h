#pragma once

#include <QString>
#include <stdexcept>

namespace calls {

// A settings value that should be a whole number but is not.
class NotANumber : public std::runtime_error {
  public:
    explicit NotANumber(const QString& text);
};

// Decimal whole number with optional leading blanks and sign; anything else throws NotANumber.
int whole_number(const QString& text);

}  // namespace calls

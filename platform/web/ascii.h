#pragma once
// Header names, schemes and host names compare without regard to case, in ASCII only: one
// lower-casing for every place that reads them.

#include <string>
#include <string_view>

namespace web {

inline std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace web

#include "common/kelvotools.h"

#include <QHash>

#include <iconv.h>

#include <array>
#include <cerrno>

namespace {

// Windows-1253 byte -> code page 737 byte, for the Greek letters the book printer knows.
std::array<unsigned char, 256> build_dos_table() {
    std::array<unsigned char, 256> table{};
    // Bytes not remapped below map to themselves, which keeps ASCII as it is.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
    unsigned char out = 0x80;
    // Skipping 0xD2 does not advance out, so the codes stay consecutive: 0xD1 becomes 0x90 and
    // 0xD3 becomes 0x91.
    for (int b = 0xC1; b <= 0xD9; ++b)  // Α..Ω
        if (b != 0xD2) table[b] = out++;
    const unsigned char small[] = {0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3,
                                   0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xE0};
    int k = 0;
    // The 25 bytes of this range less 0xF2 use up exactly the 24 entries of small; changing either
    // side alone would shift letters or run past the array.
    for (int b = 0xE1; b <= 0xF9; ++b)  // α..ω without ς
        if (b != 0xF2) table[b] = small[k++];
    const std::pair<int, int> others[] = {
        {0xDC, 0xE1}, {0xDD, 0xE2}, {0xDE, 0xE3}, {0xDF, 0xE5}, {0xFC, 0xE6}, {0xFD, 0xE7}, {0xFE, 0xE9},
        {0xA2, 0xEA}, {0xB8, 0xEB}, {0xB9, 0xEC}, {0xBA, 0xED}, {0xBC, 0xEE}, {0xBE, 0xEF}, {0xBF, 0xF0},
        {0xFB, 0xF5}, {0xDB, 0xF5}, {0xFA, 0xF4}, {0xDA, 0xF4}, {0x80, 0x3F}};
    for (auto [from, to] : others) table[from] = static_cast<unsigned char>(to);
    return table;
}

// What each Windows-1253 byte stands for, asked of iconv once; 0 for the bytes the code page
// leaves undefined.
struct Cp1253 {
    std::array<char16_t, 256> decode{};
    QHash<char16_t, char> encode;

    Cp1253() {
        // Without the converter only ASCII is known: other characters encode as "?" and bytes from
        // 0x80 up decode to the replacement character.
        if (!code_page_table("WINDOWS-1253", decode))
            for (int b = 0; b < 0x80; ++b) decode[b] = static_cast<char16_t>(b);
        // Counting down lets the lowest byte win should two decode to the same character, as
        // insert overwrites. Zero marks an undefined byte, except for byte 0 itself.
        for (int b = 255; b >= 0; --b)
            if (decode[b] != 0 || b == 0) encode.insert(decode[b], static_cast<char>(b));
    }
};

const Cp1253& cp1253() {
    static const Cp1253 tables;
    return tables;
}

}  // namespace

bool code_page_table(const char* converter, std::array<char16_t, 256>& table) {
    table.fill(0);
    iconv_t cd = iconv_open("UTF-16LE", converter);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    bool eight_bit = true;
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[8] = {};
        char* in_ptr = &in;
        char* out_ptr = reinterpret_cast<char*>(out);
        size_t in_left = 1, out_left = sizeof out;
        // Returns the converter to its initial state, so a byte that failed or was incomplete
        // cannot affect the next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t done = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
        // Accepts exactly one UTF-16 unit, low byte first: 0xC1 in Windows-1253 gives 0x91 0x03,
        // hence 0x0391.
        if (done != static_cast<size_t>(-1) && out_left == sizeof out - 2)
            table[b] = static_cast<char16_t>(out[0] | (out[1] << 8));
        else if (done == static_cast<size_t>(-1) && errno == EINVAL)
            eight_bit = false;  // the byte needs more bytes after it
    }
    iconv_close(cd);
    // After false the table may still hold the bytes that stand alone; it is all zeros when the
    // converter could not be opened.
    return eight_bit;
}

QByteArray to_dos_greek(const QByteArray& cp1253Bytes) {
    static const std::array<unsigned char, 256> table = build_dos_table();
    QByteArray out(cp1253Bytes);
    for (char& c : out) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b == 0x80) b = 'e';  // the euro sign has no place in code page 737
        c = static_cast<char>(table[b]);
    }
    return out;
}

QByteArray to_windows_1253(const QString& text) {
    const Cp1253& cp = cp1253();
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Steps over the second half of a surrogate pair, so an emoji becomes one "?" and not two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        const auto found = cp.encode.constFind(c.unicode());
        out.append(found == cp.encode.cend() ? '?' : *found);
    }
    return out;
}

QString from_windows_1253(const QByteArray& bytes) {
    const Cp1253& cp = cp1253();
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        const char16_t u = cp.decode[b];
        out.append(u == 0 && b != 0 ? QChar(QChar::ReplacementCharacter) : QChar(u));
    }
    return out;
}

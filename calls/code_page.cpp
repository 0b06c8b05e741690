#include "calls/code_page.h"

#include <iconv.h>

#include <cerrno>

#include "common/kelvotools.h"

namespace calls {

namespace {

// Each byte asked of iconv once; false when the converter is unknown or a byte is not a character
// on its own (a code page of more than 8 bits).
bool build_table(const QByteArray& converter, std::array<char16_t, 256>& table) {
    iconv_t cd = iconv_open("UTF-16LE", converter.constData());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    bool eight_bit = true;
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[8] = {};
        char* in_ptr = &in;
        char* out_ptr = reinterpret_cast<char*>(out);
        size_t in_left = 1, out_left = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t done = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
        if (done != static_cast<size_t>(-1) && out_left == sizeof out - 2) {
            table[b] = static_cast<char16_t>(out[0] | (out[1] << 8));
        } else {
            table[b] = 0;
            if (done == static_cast<size_t>(-1) && errno == EINVAL) eight_bit = false;  // needs more bytes
        }
    }
    iconv_close(cd);
    return eight_bit;
}

bool is_1253(const QString& name) {
    const QString n = name.trimmed().toUpper();
    return n == QLatin1String("1253") || n == QLatin1String("WINDOWS-1253") || n == QLatin1String("CP1253");
}

}  // namespace

CodePage::CodePage() : name_(QStringLiteral("1253")) {}

CodePage CodePage::named(const QString& name) {
    CodePage page;
    page.name_ = name.trimmed();
    if (is_1253(name)) return page;
    bool number = false;
    name.trimmed().toInt(&number);
    const QByteArray converter =
        number ? QByteArray("WINDOWS-") + name.trimmed().toLatin1() : name.trimmed().toLatin1();
    if (build_table(converter, page.decode_))
        page.windows_1253_ = false;
    else
        page.valid_ = false;
    return page;
}

QString CodePage::decode(const QByteArray& bytes) const {
    if (windows_1253_) return from_windows_1253(bytes);
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        const char16_t u = decode_[b];
        out.append(u == 0 && b != 0 ? QChar(QChar::ReplacementCharacter) : QChar(u));
    }
    return out;
}

QByteArray CodePage::encode(const QString& text) const {
    if (windows_1253_) return to_windows_1253(text);
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        char byte = '?';
        for (int b = 0; b < 256; ++b)
            if (decode_[b] == c.unicode() && (b != 0 || c.unicode() == 0)) {
                byte = static_cast<char>(b);
                break;
            }
        out.append(byte);
    }
    return out;
}

}  // namespace calls

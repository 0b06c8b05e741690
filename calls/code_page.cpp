/*
 * Converts between 8-bit bytes and QString, either through the built-in Windows-1253 functions or
 * through a 256-entry table that named() fills. In that table a zero for a non-zero byte means
 * undefined.
 */
#include "calls/code_page.h"

#include "common/kelvotools.h"

namespace calls {

namespace {

bool is_1253(const QString& name) {
    const QString n = name.trimmed().toUpper();
    return n == QLatin1String("1253") || n == QLatin1String("WINDOWS-1253") || n == QLatin1String("CP1253");
}

}  // namespace

CodePage::CodePage() : name_(QStringLiteral("1253")) {}

// A plain number gets a prefix, "1252" becoming "WINDOWS-1252", while "CP737" is passed on as it
// is. On failure windows_1253_ stays true, which provides the fallback, and name_ keeps the
// requested name for the caller's message.
CodePage CodePage::named(const QString& name) {
    CodePage page;
    page.name_ = name.trimmed();
    if (is_1253(name)) return page;
    bool number = false;
    name.trimmed().toInt(&number);
    const QByteArray converter =
        number ? QByteArray("WINDOWS-") + name.trimmed().toLatin1() : name.trimmed().toLatin1();
    if (code_page_table(converter.constData(), page.decode_))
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
        // A surrogate pair is one character, so its second half is skipped and the pair yields a
        // single "?".
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        char byte = '?';
        // The lowest matching byte wins; starting at 0 lets a NUL match byte 0 before any
        // undefined entry.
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

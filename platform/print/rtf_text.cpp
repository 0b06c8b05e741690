/*
 * Turns RTF bytes into plain text in a single forward pass, with no tree built. Braces push and
 * pop a small state on a stack, which is how a skipped group or a fallback count ends with its
 * group. Plain and \'xx bytes gather in a buffer that is decoded in the current code page only
 * when a character arrives ready-made, the page changes or the input ends. Every character goes
 * through one of two lambdas that check the skip state, so a new control word that gives text must
 * use them too.
 */
#include "platform/print/rtf_text.h"

#include <QHash>
#include <QSet>

#include <iconv.h>

#include <vector>

namespace print {

namespace {

// Bytes of a single-byte code page (or UTF-8) to text; a byte the page does not define
// becomes U+FFFD.
QString decode(const QByteArray& bytes, int codePage) {
    if (bytes.isEmpty()) return {};
    // UTF-8 is decoded as a whole run, since the byte-by-byte loop below would break its
    // multi-byte sequences.
    if (codePage == 65001) return QString::fromUtf8(bytes);
    const QByteArray name = "CP" + QByteArray::number(codePage);
    // iconv_open takes the target encoding first. A page it does not know falls back to Latin-1,
    // where each byte becomes the character of the same number.
    iconv_t cd = iconv_open("UTF-8", name.constData());
    // iconv_open's failure is the value (iconv_t)-1, by its contract.
    if (cd == iconv_t(-1)) return QString::fromLatin1(bytes);  // NOLINT(performance-no-int-to-ptr)
    QByteArray out;
    // One byte per call confines a failure to that byte: the rest of the run still converts.
    for (char byte : bytes) {
        char in[1] = {byte};
        char buf[8];
        char* inp = in;
        size_t inLeft = 1;
        char* outp = buf;
        size_t outLeft = sizeof buf;
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == size_t(-1))
            out += "\xEF\xBF\xBD";
        else
            out.append(buf, int(outp - buf));
    }
    iconv_close(cd);
    return QString::fromUtf8(out);
}

// ASCII only and independent of the locale, so a byte of 0x80 or more never extends a control
// word.
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

struct GroupState {
    bool skip = false;
    int ucSkip = 1;
};

}  // namespace

// The match is at the very first byte: leading white space or a byte order mark makes it false.
bool isRtf(const QByteArray& bytes) {
    return bytes.startsWith("{\\rtf");
}

QString rtfToText(const QByteArray& rtf, int defaultCodePage) {
    static const QSet<QByteArray> skippedDestinations = {"fonttbl",
                                                         "colortbl",
                                                         "stylesheet",
                                                         "info",
                                                         "pict",
                                                         "object",
                                                         "header",
                                                         "headerl",
                                                         "headerr",
                                                         "headerf",
                                                         "footer",
                                                         "footerl",
                                                         "footerr",
                                                         "footerf",
                                                         "listtable",
                                                         "listoverridetable",
                                                         "rsidtbl",
                                                         "generator",
                                                         "xmlnstbl",
                                                         "themedata",
                                                         "colorschememapping",
                                                         "latentstyles",
                                                         "datastore",
                                                         "fldinst",
                                                         "filetbl",
                                                         "revtbl",
                                                         "pgdsctbl"};
    static const QHash<QByteArray, QString> symbols = {{"par", "\n"},
                                                       {"line", "\n"},
                                                       {"tab", "\t"},
                                                       {"emdash", QString(QChar(0x2014))},
                                                       {"endash", QString(QChar(0x2013))},
                                                       {"bullet", QString(QChar(0x2022))},
                                                       {"lquote", QString(QChar(0x2018))},
                                                       {"rquote", QString(QChar(0x2019))},
                                                       {"ldblquote", QString(QChar(0x201C))},
                                                       {"rdblquote", QString(QChar(0x201D))}};

    // Held for the whole document rather than per group: a closing brace does not restore it.
    int codePage = defaultCodePage;
    // The bottom entry is never popped, so stack.back() is valid even with surplus closing braces.
    std::vector<GroupState> stack{GroupState{}};
    QString text;
    QByteArray pending;  // bytes still to be decoded in the code page
    int toSkip = 0;      // fallback characters left to drop after a \u

    auto flush = [&] {
        text += decode(pending, codePage);
        pending.clear();
    };
    auto emitByte = [&](char b) {
        if (stack.back().skip) return;
        if (toSkip > 0) {
            --toSkip;
            return;
        }
        pending += b;
    };
    auto emitText = [&](const QString& s) {
        if (stack.back().skip) return;
        // Bytes still pending come before s in the document, so they must be decoded first to keep
        // the order.
        flush();
        text += s;
    };

    const int n = int(rtf.size());
    for (int i = 0; i < n; ++i) {
        const char c = rtf[i];
        if (c == '{') {
            // The copy carries skip into nested groups: in {\fonttbl{\f0 Arial;}} the inner group
            // gives no text either.
            stack.push_back(stack.back());
            toSkip = 0;
        } else if (c == '}') {
            if (stack.size() > 1) stack.pop_back();
            toSkip = 0;
        } else if (c == '\r' || c == '\n') {
            // line breaks of the file itself carry no text
        } else if (c != '\\') {
            emitByte(c);
        } else if (i + 1 < n) {
            const char d = rtf[++i];
            if (d == '\'') {
                if (i + 2 < n) {
                    bool ok = false;
                    const int value = rtf.mid(i + 1, 2).toInt(&ok, 16);
                    // Leaves i on the second hex digit, and the loop's ++i steps past it. With
                    // \'e9 the value is 0xE9, which is é in code page 1252.
                    i += 2;
                    if (ok) emitByte(char(value));
                }
            } else if (d == '*') {
                stack.back().skip = true;
            } else if (d == '\\' || d == '{' || d == '}') {
                emitByte(d);
            } else if (d == '~') {
                emitText(QString(QChar(0x00A0)));
            } else if (d == '_') {
                emitText("-");
            } else if (d == '\r' || d == '\n') {
                // In a "\r\n" pair the "\n" is then passed over as a file line break, so one break
                // results, not two.
                emitText("\n");
            } else if (isLetter(d)) {
                // The whole run of letters is read before any lookup, so \pard is not taken for
                // \par.
                int start = i;
                while (i + 1 < n && isLetter(rtf[i + 1])) ++i;
                const QByteArray word = rtf.mid(start, i - start + 1);
                bool hasParam = false;
                int param = 0;
                if (i + 1 < n && (rtf[i + 1] == '-' || isDigit(rtf[i + 1]))) {
                    int pstart = ++i;
                    while (i + 1 < n && isDigit(rtf[i + 1])) ++i;
                    param = rtf.mid(pstart, i - pstart + 1).toInt(&hasParam);
                }
                if (i + 1 < n && rtf[i + 1] == ' ') ++i;  // the delimiter belongs to the word

                if (toSkip > 0 && word != "u") {
                    --toSkip;  // a control word counts as one fallback character
                    continue;
                }
                if (word == "u" && hasParam) {
                    emitText(QString(QChar(char16_t(param < 0 ? param + 65536 : param))));
                    toSkip = stack.back().skip ? 0 : stack.back().ucSkip;
                } else if (word == "uc" && hasParam) {
                    stack.back().ucSkip = param;
                } else if (word == "ansicpg" && hasParam) {
                    // Bytes gathered so far belong to the previous page and must be decoded before
                    // it changes.
                    flush();
                    codePage = param;
                } else if (skippedDestinations.contains(word)) {
                    stack.back().skip = true;
                } else if (auto it = symbols.find(word); it != symbols.end()) {
                    emitText(*it);
                }
            }
        }
    }
    flush();
    return text;
}

}  // namespace print

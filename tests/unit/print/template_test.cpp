#include "park/print_fill.h"
#include "platform/print/rtf_text.h"

#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString greek = QString::fromUtf8("ΣΥΝΟΛΟ #TOT €\nΆρης");

QByteArray utf16(QStringEncoder::Encoding e) {
    QStringEncoder enc(e);
    return QByteArray(enc.encode(greek));
}

TEST(TemplateText, ByteOrderMarkOrWindows1253) {
    struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8 with mark", "\xEF\xBB\xBF" + greek.toUtf8()},
        {"UTF-16 LE with mark", "\xFF\xFE" + utf16(QStringEncoder::Utf16LE)},
        {"UTF-16 BE with mark", "\xFE\xFF" + utf16(QStringEncoder::Utf16BE)},
        // no mark: Windows-1253 (Σ=D3 Υ=D5 Ν=CD Ο=CF Λ=CB, € = 80, Ά = A2, ρ = F1, η = E7, ς = F2)
        {"Windows-1253", QByteArray("\xD3\xD5\xCD\xCF\xCB\xCF #TOT \x80\n\xA2\xF1\xE7\xF2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(park::decode_template(c.bytes), greek);
    }
}

TEST(TemplateText, RichTextCountsByItsPlainText) {
    // As a Greek word processor saves it: font and colour tables, \'xx bytes in code page 1253,
    // a \u escape with its fallback character, escaped braces and backslash.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1253\\deff0{\\fonttbl{\\f0\\fnil\\fcharset161 Lucida Console;}}\n"
        "{\\colortbl ;\\red0\\green0\\blue0;}\n"
        "{\\*\\generator Riched20 10.0;}\\viewkind4\\uc1\\pard\\f0\\fs18 "
        "\\'d3\\'d5\\'cd\\'cf\\'cb\\'cf #TOT\\par\n"
        "\\u8364?\\tab #PLA \\{x\\} a\\\\b\\par\n"
        "}\n";
    EXPECT_EQ(print::rtfToText(rtf, 1253), QString::fromUtf8("ΣΥΝΟΛΟ #TOT\n€\t#PLA {x} a\\b\n"));
    EXPECT_EQ(park::decode_template(rtf), print::rtfToText(rtf, 1253));

    // \uc2 skips two fallback characters; \u with a negative value counts from 65536.
    EXPECT_EQ(print::rtfToText("{\\rtf1\\uc2\\u-3913??X}"), QString(QChar(0xF0B7)) + "X");
}

TEST(TemplateText, MissingFileIsAnError) {
    QTemporaryDir dir;
    EXPECT_THROW(park::read_template(dir.filePath("nothing.txt")), std::runtime_error);
}

TEST(TemplateText, LinesAsAListReadsThem) {
    EXPECT_EQ(park::text_lines("a\r\nb\nc\rd\r\n"), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(park::text_lines("a\n\nb"), QStringList({"a", "", "b"}));
    EXPECT_EQ(park::text_lines(""), QStringList());
}

}  // namespace

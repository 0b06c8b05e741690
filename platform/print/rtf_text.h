#pragma once
// The plain text of a rich-text (RTF) document: what an editor would show, without formatting.

#include <QByteArray>
#include <QString>

namespace print {

// True when the bytes open an RTF document ("{\rtf").
bool isRtf(const QByteArray& bytes);

// Paragraph and line breaks become "\n", \tab a tab; \'xx bytes are read in the document's
// \ansicpg code page (defaultCodePage when it names none; 65001 is UTF-8); \uN gives the
// character N and skips the \ucN fallback characters after it. Font, colour, style and
// picture groups and ignorable destinations give no text.
QString rtfToText(const QByteArray& rtf, int defaultCodePage = 1252);

}  // namespace print

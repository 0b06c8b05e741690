#pragma once
// Code 39 symbols drawn onto pictures: no check character, narrow element one pixel, wide
// elements two, no human-readable text.

#include <QImage>
#include <QString>

namespace print {

// The characters of text that Code 39 can hold (digits, capital Latin letters, blank and
// - . $ / + %), in order; the others are left out.
QString code39Content(const QString& text);

// Draws the symbol of code39Content(text) in black with its left edge at x and its top at y,
// barHeight pixels high. Returns the symbol's width in pixels; 0 (nothing drawn) when no
// character of text can be encoded.
int drawCode39(QImage& picture, const QString& text, int x, int y, int barHeight = 50);

}  // namespace print

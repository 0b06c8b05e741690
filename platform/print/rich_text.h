#pragma once
// Laying text out onto a picture at a chosen resolution, and the font the printouts use.

#include <QFont>
#include <QImage>
#include <QString>

namespace print {

// The named family at pointSize, with a monospace font standing in when the family is missing.
QFont printingFont(const QString& family, int pointSize);

// Draws text (plain, one line per line, no wrapping) in font onto surface from its top-left
// corner with a transparent background, points converted to pixels at the display's
// resolution. The text is laid out in the surface's size as inches at pixelsPerInch
// (width * displayDpi / pixelsPerInch by height * displayDpi / pixelsPerInch pixels); what falls
// outside that area is not drawn.
void render_rich_text(const QString& text, const QFont& font, QImage& surface, int pixelsPerInch,
                      int displayDpi = 96);

// Lines of a text as an editor counts them: a final line break opens no further line.
int textLineCount(const QString& text);

// A font's height in pixels on a display of displayDpi: points * dpi / 72, rounded.
int fontHeightPixels(int pointSize, int displayDpi = 96);

}  // namespace print

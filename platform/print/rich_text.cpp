#include "platform/print/rich_text.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QPainter>
#include <QTextDocument>
#include <QTextOption>

#include <cmath>

namespace print {

QFont printingFont(const QString& family, int pointSize) {
    // A missing family is not left to the system's substitution, which may pick a font the
    // printer output cannot carry as text: the monospace fonts below stand in.
    QStringList families = {"DejaVu Sans Mono", "Liberation Mono", "monospace"};
    if (!family.isEmpty() && QFontDatabase::hasFamily(family)) families.prepend(family);
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(pointSize > 0 ? pointSize : 9);
    return font;
}

void render_rich_text(const QString& text, const QFont& font, QImage& surface, int pixelsPerInch,
                      int displayDpi) {
    if (pixelsPerInch <= 0) pixelsPerInch = displayDpi;
    // The surface is a display picture: points become pixels at the display's resolution.
    const int dotsPerMeter = int(std::lround(displayDpi / 0.0254));
    surface.setDotsPerMeterX(dotsPerMeter);
    surface.setDotsPerMeterY(dotsPerMeter);

    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(font);
    QTextOption option = doc.defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    doc.setDefaultTextOption(option);
    doc.setPlainText(text);
    doc.documentLayout()->setPaintDevice(&surface);

    // The layout area is the surface's size in inches at pixelsPerInch, measured on the display:
    // a resolution above the display's leaves only the top-left part of the surface to the text.
    QPainter painter(&surface);
    const QRectF area(0, 0, double(surface.width()) * displayDpi / pixelsPerInch,
                      double(surface.height()) * displayDpi / pixelsPerInch);
    painter.setClipRect(area);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = area;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(&painter, ctx);
}

int textLineCount(const QString& text) {
    if (text.isEmpty()) return 0;
    QString t = text;
    t.replace("\r\n", "\n").replace('\r', '\n');
    int lines = int(t.count('\n')) + 1;
    if (t.endsWith('\n')) --lines;
    return lines;
}

int fontHeightPixels(int pointSize, int displayDpi) {
    return int(std::lround(pointSize * double(displayDpi) / 72.0));
}

}  // namespace print

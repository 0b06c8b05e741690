#include "platform/print/rich_text.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QPainter>
#include <QTextDocument>
#include <QTextOption>

#include <cmath>

namespace print {

QFont printing_font(const QString& family, int pointSize) {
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

void render_rich_text(const QString& text, const QFont& font, QImage& surface, int pixelsPerInch) {
    if (pixelsPerInch <= 0) pixelsPerInch = 96;
    // The surface's own resolution decides how points become pixels in the layout below.
    const int dotsPerMeter = int(std::lround(pixelsPerInch / 0.0254));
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

    QPainter painter(&surface);
    const QRectF area(0, 0, surface.width(), surface.height());
    painter.setClipRect(area);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = area;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(&painter, ctx);
}

int text_line_count(const QString& text) {
    if (text.isEmpty()) return 0;
    QString t = text;
    t.replace("\r\n", "\n").replace('\r', '\n');
    int lines = int(t.count('\n')) + 1;
    if (t.endsWith('\n')) --lines;
    return lines;
}

int font_height_pixels(int pointSize, int displayDpi) {
    return int(std::lround(pointSize * double(displayDpi) / 72.0));
}

}  // namespace print

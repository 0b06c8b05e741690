/*
 * Filters text down to the Code 39 characters, has zint encode it and paints the dark modules as
 * one-pixel columns, leaving the picture's background between them.
 */
#include "platform/print/code39.h"

#include <QPainter>

#include <zint.h>

#include <memory>
#include <stdexcept>

namespace print {

QString code39Content(const QString& text) {
    static const QString allowed = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ -.$/+%";
    QString out;
    for (QChar c : text)
        if (allowed.contains(c)) out += c;
    return out;
}

int drawCode39(QImage& picture, const QString& text, int x, int y, int barHeight) {
    // Only ASCII passes the filter, so toLatin1 loses nothing.
    const QByteArray data = code39Content(text).toLatin1();
    if (data.isEmpty()) return 0;

    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) throw std::runtime_error("Out of memory for a barcode");
    symbol->symbology = BARCODE_CODE39;
    symbol->option_2 = 0;  // no check character
    int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                             int(data.size()));
    // Codes below ZINT_ERROR are warnings; the symbol is still drawn.
    if (rc >= ZINT_ERROR) throw std::runtime_error(std::string("Barcode: ") + symbol->errtxt);

    // One pixel per module; zint's Code 39 has wide elements of exactly two modules.
    QPainter painter(&picture);
    for (int m = 0; m < symbol->width; ++m) {
        // Row 0 packs eight modules to a byte, lowest bit first: m = 10 reads bit 2 of byte 1.
        const bool bar = (symbol->encoded_data[0][m >> 3] >> (m & 7)) & 1;
        if (bar) painter.fillRect(QRect(x + m, y, 1, barHeight), Qt::black);
    }
    return symbol->width;
}

}  // namespace print

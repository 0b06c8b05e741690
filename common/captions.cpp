#include "common/captions.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

void load_captions(CaptionTarget& form, const QString& file) {
    QFile in(file);
    if (!in.exists() || !in.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = in.readAll();
    // A byte-order mark names UTF-8 or UTF-16; without one the file is in the system's encoding.
    const auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decode(encoding.value_or(QStringConverter::System));
    QString text = decode(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(breaks);

    for (const CaptionTarget::Component& component : form.captionComponents()) {
        const QString key = QChar('.') + component.name + QStringLiteral(".Caption=");
        // The last line naming the component wins; the first line of the file is never a caption line.
        for (qsizetype i = lines.size() - 1; i >= 1; --i) {
            const qsizetype at = lines.at(i).indexOf(key);
            if (at < 0) continue;
            if (component.buttonOrLabel && component.setCaption)
                component.setCaption(lines.at(i).mid(at + key.size()));
            break;
        }
    }
}

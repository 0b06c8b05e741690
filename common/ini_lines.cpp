#include "common/ini_lines.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <stdexcept>

namespace ini_lines {

namespace {

#ifdef _WIN32
const char* const kLineBreak = "\r\n";
#else
const char* const kLineBreak = "\n";
#endif

[[noreturn]] void fail(const QString& file, const QString& error) {
    throw std::runtime_error((file + QStringLiteral(": ") + error).toStdString());
}

QStringList read_lines(const QString& file) {
    QFile in(file);
    if (!in.exists()) {
        if (!in.open(QIODevice::WriteOnly)) fail(file, in.errorString());
        in.close();
        return {};
    }
    if (!in.open(QIODevice::ReadOnly)) fail(file, in.errorString());
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) fail(file, in.errorString());
    if (bytes.isEmpty()) return {};
    QStringDecoder decode(QStringDecoder::System);
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = QString(decode(bytes)).split(breaks);
    if (lines.last().isEmpty()) lines.removeLast();  // the break that ends the last line
    return lines;
}

void write_lines(const QString& file, const QStringList& lines) {
    QString text;
    for (const QString& line : lines) text += line + QLatin1String(kLineBreak);
    QStringEncoder encode(QStringEncoder::System);
    const QByteArray bytes = encode(text);
    QSaveFile out(file);
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly)) fail(file, out.errorString());
    if (out.write(bytes) != bytes.size()) {
        const QString error = out.errorString();
        out.cancelWriting();
        fail(file, error);
    }
    if (!out.commit()) fail(file, out.errorString());
}

}  // namespace

QString ini_value(const QString& file, const QString& section, const QString& key, int mode,
                  const QString& value) {
    QStringList lines = read_lines(file);
    const QString header = QChar('[') + section.toLower() + QChar(']');
    const QString keyStart = key.toLower() + QChar('=');

    bool headerFound = false;
    qsizetype insertAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (headerFound && line.startsWith(QChar('['))) break;
        if (!headerFound) {
            // The header must start in the first column; anything after "]" is ignored.
            if (line.left(header.size()).toLower() == header) {
                headerFound = true;
                insertAt = i + 1;
            }
            continue;
        }
        if (line.left(keyStart.size()).toLower() == keyStart) {
            if (mode == 1) return line.mid(keyStart.size());
            lines.removeAt(i);
            insertAt = i;
            break;
        }
    }

    const QString keyLine = key + QChar('=') + value;
    if (headerFound) {
        lines.insert(insertAt, keyLine);
    } else {
        lines.append(QChar('[') + section + QChar(']'));
        lines.append(keyLine);
    }
    write_lines(file, lines);
    return mode == 1 ? value : QString();
}

}  // namespace ini_lines

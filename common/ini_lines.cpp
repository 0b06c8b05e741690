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
    // A missing file is created empty, so even a read fails here when the folder does not exist or
    // cannot be written.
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
    // "a\nb\n" splits into "a", "b" and "". Since write_lines ends each line with a break, keeping
    // the last part would add a blank line at every rewrite.
    if (lines.last().isEmpty()) lines.removeLast();  // the break that ends the last line
    return lines;
}

void write_lines(const QString& file, const QStringList& lines) {
    QString text;
    for (const QString& line : lines) text += line + QLatin1String(kLineBreak);
    QStringEncoder encode(QStringEncoder::System);
    const QByteArray bytes = encode(text);
    QSaveFile out(file);
    // QSaveFile normally replaces the target only at commit, through a temporary file. The
    // fallback writes directly when that file cannot be created in the folder, and then an
    // interrupted write can leave a partial file.
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly)) fail(file, out.errorString());
    if (out.write(bytes) != bytes.size()) {
        const QString error = out.errorString();
        out.cancelWriting();
        fail(file, error);
    }
    if (!out.commit()) fail(file, out.errorString());
}

// Where a key stands under the first section of its name, by the reader's rules: header and key
// must start in the first column; the section ends at the next line that begins with "[".
struct Place {
    bool header_found = false;
    qsizetype below_header = -1;
    qsizetype key_line = -1;
};

Place find_key(const QStringList& lines, const QString& section, const QString& key) {
    const QString header = QChar('[') + section.toLower() + QChar(']');
    const QString keyStart = key.toLower() + QChar('=');
    Place place;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        // Stops at the first section of that name, so a key in a later section with the same
        // header is not found.
        if (place.header_found && line.startsWith(QChar('['))) break;
        if (!place.header_found) {
            // Anything after "]" is ignored.
            if (line.left(header.size()).toLower() == header) {
                place.header_found = true;
                place.below_header = i + 1;
            }
            continue;
        }
        // The "=" is part of the comparison: "com1" matches neither "com10=x" nor "com1 =x".
        if (line.left(keyStart.size()).toLower() == keyStart) {
            place.key_line = i;
            break;
        }
    }
    return place;
}

}  // namespace

// Mode 1 reads: a key that is there is returned without a write, and a missing one is added with
// value as its default. Other modes set the key and return a null string.
QString ini_value(const QString& file, const QString& section, const QString& key, int mode,
                  const QString& value) {
    QStringList lines = read_lines(file);
    const Place place = find_key(lines, section, key);
    qsizetype insertAt = place.below_header;
    if (place.key_line >= 0) {
        // For key "com1" the value starts at index 5, after the "="; blanks around it are kept.
        if (mode == 1) return lines.at(place.key_line).mid(key.size() + 1);
        lines.removeAt(place.key_line);
        // Inserting where the old line was removed keeps the key's position; its name takes the
        // caller's letter case.
        insertAt = place.key_line;
    }

    const QString keyLine = key + QChar('=') + value;
    if (place.header_found) {
        lines.insert(insertAt, keyLine);
    } else {
        lines.append(QChar('[') + section + QChar(']'));
        lines.append(keyLine);
    }
    write_lines(file, lines);
    return mode == 1 ? value : QString();
}

std::optional<QString> ini_lookup(const QString& file, const QString& section, const QString& key) {
    // Checked before read_lines, which would create the missing file.
    if (!QFile::exists(file)) return std::nullopt;
    const QStringList lines = read_lines(file);
    const Place place = find_key(lines, section, key);
    if (place.key_line < 0) return std::nullopt;
    return lines.at(place.key_line).mid(key.size() + 1);
}

}  // namespace ini_lines

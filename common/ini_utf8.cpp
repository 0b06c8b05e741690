#include "common/ini_utf8.h"

#include "common/ini_lock.h"

#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QSaveFile>

namespace ini_utf8 {

namespace {

#ifdef _WIN32
const char* const kLineBreak = "\r\n";
#else
const char* const kLineBreak = "\n";
#endif

struct Line {
    bool isKey = false;
    QString text;  // the whole line when it holds no key
    QString key;
    QString value;
};

struct Section {
    QString name;
    QList<Line> lines;
    bool repeated = false;  // a later header of a name already seen: kept, never searched
};

struct Document {
    QStringList preamble;  // lines before the first header
    QList<Section> sections;
};

Document parse(const QByteArray& bytes) {
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = QString::fromUtf8(data).split(breaks);
    Document doc;
    for (const QString& raw : lines) {
        const QString t = raw.trimmed();
        if (t.isEmpty()) continue;  // the writer puts its own empty line after each section
        if (t.startsWith(QChar('[')) && t.endsWith(QChar(']'))) {
            Section s;
            s.name = t.mid(1, t.size() - 2).trimmed();
            for (const Section& seen : doc.sections)
                if (seen.name.compare(s.name, Qt::CaseInsensitive) == 0) s.repeated = true;
            doc.sections.append(s);
            continue;
        }
        if (doc.sections.isEmpty()) {
            doc.preamble.append(raw);
            continue;
        }
        Line line;
        const qsizetype eq = t.indexOf(QChar('='));
        if (!t.startsWith(QChar(';')) && eq > 0) {
            line.isKey = true;
            line.key = t.left(eq).trimmed();
            line.value = t.mid(eq + 1).trimmed();
        } else {
            line.text = raw;
        }
        doc.sections.last().lines.append(line);
    }
    return doc;
}

QByteArray serialise(const Document& doc) {
    QString text;
    for (const QString& line : doc.preamble) text += line + QLatin1String(kLineBreak);
    for (const Section& s : doc.sections) {
        text += QChar('[') + s.name + QChar(']') + QLatin1String(kLineBreak);
        for (const Line& line : s.lines)
            text += (line.isKey ? line.key + QChar('=') + line.value : line.text) + QLatin1String(kLineBreak);
        text += QLatin1String(kLineBreak);
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

Line* find_key(Document& doc, const QString& section, const QString& key, Section** sectionFound) {
    *sectionFound = nullptr;
    for (Section& s : doc.sections) {
        if (s.repeated || s.name.compare(section.trimmed(), Qt::CaseInsensitive) != 0) continue;
        *sectionFound = &s;
        for (Line& line : s.lines)
            if (line.isKey && line.key.compare(key.trimmed(), Qt::CaseInsensitive) == 0) return &line;
        return nullptr;
    }
    return nullptr;
}

void set_key(Document& doc, const QString& section, const QString& key, const QString& stored) {
    Section* s = nullptr;
    if (Line* line = find_key(doc, section, key, &s)) {
        line->key = key.trimmed();
        line->value = stored.trimmed();
        return;
    }
    if (!s) {
        doc.sections.append(Section{section.trimmed(), {}, false});
        s = &doc.sections.last();
    }
    s->lines.append(Line{true, QString(), key.trimmed(), stored.trimmed()});
}

// Writes the whole document into a temporary file and renames it into place, so that a reader
// never sees half a file.
bool write_file(const QString& file, const Document& doc) {
    QSaveFile out(file);
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = serialise(doc);
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

// A missing file is an empty document; false when the file is there but cannot be read.
bool read_document(const QString& file, Document& doc) {
    QFile in(file);
    QByteArray bytes;
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly)) return false;
        bytes = in.readAll();
        if (in.error() != QFileDevice::NoError) return false;
    }
    doc = parse(bytes);
    return true;
}

}  // namespace

std::optional<QString> ini_lookup(const QString& file, const QString& section, const QString& key) {
    Document doc;
    Section* s = nullptr;
    if (!read_document(file, doc)) return std::nullopt;
    if (const Line* line = find_key(doc, section, key, &s)) return unescape_value(line->value);
    return std::nullopt;
}

QString escape_value(const QString& value) {
    QString s = value;
    s.replace(QLatin1String("\r\n"), QLatin1String("\\+"));
    s.replace(QChar('\r'), QLatin1String("\\^"));
    // A bare line feed would split the key line in the file and lose the rest of the value: it is
    // kept as a line break instead.
    s.replace(QChar('\n'), QLatin1String("\\+"));
    return s;
}

QString unescape_value(const QString& stored) {
    QString s = stored;
    s.replace(QLatin1String("\\^"), QLatin1String("\r"));
    s.replace(QLatin1String("\\+"), QLatin1String("\r\n"));
    return s;
}

QString ini_value(const QString& file, const QString& section, const QString& key, int mode,
                  const QString& value) {
    if (mode != 0 && mode != 1) return QString();
    Document doc;
    Section* s = nullptr;
    if (mode == 1) {
        // Files are replaced whole, never rewritten in place, so a key that is there can be read
        // without waiting for writers.
        if (!read_document(file, doc)) return QString();
        if (const Line* line = find_key(doc, section, key, &s)) return unescape_value(line->value);
    }
    IniFileLock lock(file);
    if (!read_document(file, doc)) return QString();
    if (mode == 1) {
        if (const Line* line = find_key(doc, section, key, &s)) return unescape_value(line->value);
    }
    set_key(doc, section, key, escape_value(value));
    if (!write_file(file, doc) || mode == 0) return QString();
    return unescape_value(escape_value(value).trimmed());
}

}  // namespace ini_utf8

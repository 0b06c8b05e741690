/*
 * Turns parameter values into a Firebird input message, and fetched buffers back into rows.
 * buildInput replaces the declared parameter types with those of the values held, then fills the
 * buffer at the offsets the new metadata gives; text for a blob parameter goes through writeBlob
 * first and only its id lands in the message. On the way out, readLayout copies column metadata
 * into plain vectors, and readRow decodes a buffer by them, calling readBlob for blob columns. The
 * layout has to be read before the first row.
 */
#include "platform/db/messages.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <cstring>

namespace db::detail {

namespace {

constexpr unsigned kUtf8 = 4;  // Firebird's character set id of UTF8

// Firebird dates count days from 17 November 1858; times count 1/10000 s from midnight.
const QDate kEpoch(1858, 11, 17);

// Takes date and time as dt holds them, with no time zone conversion. 18 November 1858
// 00:00:01.500 gives date 1 and time 15000 (1500 ms times 10).
ISC_TIMESTAMP encodeTimestamp(const QDateTime& dt) {
    ISC_TIMESTAMP ts;
    ts.timestamp_date = static_cast<ISC_DATE>(kEpoch.daysTo(dt.date()));
    ts.timestamp_time = static_cast<ISC_TIME>(dt.time().msecsSinceStartOfDay()) * 10;
    return ts;
}

// The division drops what is finer than a millisecond: 15009 becomes 1500 ms, that is
// 00:00:01.500.
QTime decodeTime(ISC_TIME t) {
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(t / 10));
}

// Reads the blob to its end and decodes it as UTF-8. If a read throws, BlobHandle's destructor
// cancels the open blob.
QString readBlob(const Client& client, ISC_QUAD id, Firebird::IAttachment* attachment,
                 Firebird::ITransaction* transaction) {
    return call(client, [&](Firebird::ThrowStatusWrapper* st) {
        BlobHandle blob(client, attachment->openBlob(st, transaction, &id, 0, nullptr));
        QByteArray bytes;
        char chunk[16384];
        for (;;) {
            unsigned got = 0;
            const int rc = blob->getSegment(st, sizeof chunk, chunk, &got);
            // Only the no-data result ends the loop. A segment longer than the chunk arrives in
            // several pieces, and each is appended by the count in got.
            if (rc == Firebird::IStatus::RESULT_NO_DATA) break;
            bytes.append(chunk, static_cast<qsizetype>(got));
        }
        blob.close();
        // Decoding waits until the bytes are complete, because a chunk may end in the middle of a
        // multi-byte character.
        return QString::fromUtf8(bytes);
    });
}

}  // namespace

// Creates a blob in the given transaction and returns the id that createBlob fills in. Empty input
// writes no segment but still yields the id of an empty blob.
ISC_QUAD writeBlob(const Client& client, const QByteArray& bytes, Firebird::IAttachment* attachment,
                   Firebird::ITransaction* transaction) {
    return call(client, [&](Firebird::ThrowStatusWrapper* st) {
        ISC_QUAD id{};
        BlobHandle blob(client, attachment->createBlob(st, transaction, &id, 0, nullptr));
        // Segment lengths are limited to 16 bits, so the data goes in pieces: 70000 bytes are put
        // as 32768, 32768 and 4464.
        for (qsizetype at = 0; at < bytes.size(); at += 32768) {
            const auto n = static_cast<unsigned>(std::min<qsizetype>(32768, bytes.size() - at));
            blob->putSegment(st, n, bytes.constData() + at);
        }
        // Closing is what keeps the new blob. Without this call the handle's destructor would
        // cancel it, and the returned id would name nothing.
        blob.close();
        return id;
    });
}

// Works in two passes over the parameters: the first sets types and lengths in the builder, the
// second writes the data. Offsets are known only once the builder has produced its metadata, so
// the passes can't be merged. Both must test the value kinds in the same order, or data would be
// written in a form other than the one described.
void buildInput(const Client& client, Firebird::IStatement* statement, const Params& params,
                InputMessage& out, Firebird::IAttachment* attachment, Firebird::ITransaction* transaction) {
    call(client, [&](Firebird::ThrowStatusWrapper* st) {
        Ref<Firebird::IMessageMetadata> declared(client, statement->getInputMetadata(st));
        const unsigned count = declared->getCount(st);
        if (count != params.size()) {
            throw Error("the statement has " + std::to_string(count) + " parameters but " +
                        std::to_string(params.size()) + " values were given");
        }
        // With no parameters out stays as it came in, so the caller should pass a fresh
        // InputMessage.
        if (count == 0) return;
        std::vector<bool> blobs(count);
        // The low bit of a type is the nullable flag, so it is masked off before comparing. The
        // answer is kept because both passes need it after declared has been let go.
        for (unsigned i = 0; i < count; ++i) blobs[i] = (declared->getType(st, i) & ~1u) == SQL_BLOB;
        Ref<Firebird::IMetadataBuilder> builder(client, declared->getBuilder(st));
        declared.reset();
        // Holds the UTF-8 bytes from the first pass to the second, so the length that was
        // described and the bytes copied come from the same conversion.
        std::vector<QByteArray> texts(count);
        for (unsigned i = 0; i < count; ++i) {
            const Value& v = params[i];
            // Tested ahead of the plain text branch, so memo text does not meet the 32765-byte
            // limit there.
            if (blobs[i] && std::holds_alternative<QString>(v)) {
                texts[i] = std::get<QString>(v).toUtf8();
                builder->setType(st, i, SQL_BLOB + 1);  // the memo itself goes in as a blob
            } else if (std::holds_alternative<std::monostate>(v)) {
                // Adding 1 sets the nullable flag, here and in the other branches.
                builder->setType(st, i, SQL_VARYING + 1);  // any type will do for a NULL
                builder->setLength(st, i, 1);
                builder->setCharSet(st, i, kUtf8);
            } else if (std::holds_alternative<int64_t>(v)) {
                builder->setType(st, i, SQL_INT64 + 1);
                builder->setLength(st, i, sizeof(ISC_INT64));
                // The declared scale has to be cleared. If it stayed at -2 for a NUMERIC(9,2)
                // parameter, the integer 5 would be taken as 0.05.
                builder->setScale(st, i, 0);
            } else if (std::holds_alternative<double>(v)) {
                builder->setType(st, i, SQL_DOUBLE + 1);
                builder->setLength(st, i, sizeof(double));
                builder->setScale(st, i, 0);
            } else if (const auto* s = std::get_if<QString>(&v)) {
                texts[i] = s->toUtf8();
                // The limit is Firebird's longest VARCHAR in bytes, not characters. It also
                // ensures that the length fits the 16-bit prefix written in the second pass.
                if (texts[i].size() > 32765) throw Error("a text parameter is longer than 32765 bytes");
                builder->setType(st, i, SQL_VARYING + 1);
                // An empty string is described as one byte long, while the prefix written later
                // still says 0.
                builder->setLength(st, i, static_cast<unsigned>(std::max<qsizetype>(texts[i].size(), 1)));
                builder->setCharSet(st, i, kUtf8);
                builder->setSubType(st, i, 0);
                builder->setScale(st, i, 0);
            } else {
                builder->setType(st, i, SQL_TIMESTAMP + 1);
                builder->setLength(st, i, sizeof(ISC_TIMESTAMP));
                builder->setScale(st, i, 0);
            }
        }
        out.meta = Ref<Firebird::IMessageMetadata>(client, builder->getMetadata(st));
        builder.reset();
        // Sized by the rebuilt metadata, not the declared one, since changed types move the
        // offsets. Earlier contents of the buffer are replaced by zeros.
        out.buffer.assign(out.meta->getMessageLength(st), 0);
        for (unsigned i = 0; i < count; ++i) {
            unsigned char* field = out.buffer.data() + out.meta->getOffset(st, i);
            auto* isNull = reinterpret_cast<short*>(out.buffer.data() + out.meta->getNullOffset(st, i));
            const Value& v = params[i];
            *isNull = 0;
            if (blobs[i] && std::holds_alternative<QString>(v)) {
                // The blob is written now, in the caller's transaction, so the statement has to
                // run in that same transaction to use the id.
                ISC_QUAD id = writeBlob(client, texts[i], attachment, transaction);
                std::memcpy(field, &id, sizeof id);
            } else if (std::holds_alternative<std::monostate>(v)) {
                *isNull = -1;
            } else if (const auto* n = std::get_if<int64_t>(&v)) {
                ISC_INT64 x = *n;
                std::memcpy(field, &x, sizeof x);
            } else if (const auto* d = std::get_if<double>(&v)) {
                std::memcpy(field, d, sizeof *d);
            } else if (std::holds_alternative<QString>(v)) {
                // A varying field is a 16-bit byte count followed by the bytes, with no
                // terminator.
                const auto len = static_cast<ISC_USHORT>(texts[i].size());
                std::memcpy(field, &len, sizeof len);
                std::memcpy(field + sizeof len, texts[i].constData(), len);
            } else {
                const QDateTime& dt = std::get<QDateTime>(v);
                // An invalid QDateTime has no date to encode and is sent as NULL.
                if (!dt.isValid()) {
                    *isNull = -1;
                } else {
                    ISC_TIMESTAMP ts = encodeTimestamp(dt);
                    std::memcpy(field, &ts, sizeof ts);
                }
            }
        }
    });
}

// Appends to the vectors in out, so out must come in empty: a second call on the same object would
// put the new columns behind the old ones. Index i means the same column in each vector and in
// names.
void readLayout(const Client& client, Firebird::IMessageMetadata* meta, OutputLayout& out) {
    call(client, [&](Firebird::ThrowStatusWrapper* st) {
        const unsigned count = meta->getCount(st);
        auto names = std::make_shared<QStringList>();
        for (unsigned i = 0; i < count; ++i) {
            // The alias is taken, so a column renamed with AS is found under the name the query
            // gave it.
            names->append(QString::fromUtf8(meta->getAlias(st, i)));
            // With the nullable flag removed, readRow can switch on the bare type constants.
            out.types.push_back(meta->getType(st, i) & ~1u);
            out.subTypes.push_back(static_cast<unsigned>(meta->getSubType(st, i)));
            out.charSets.push_back(meta->getCharSet(st, i));
            out.offsets.push_back(meta->getOffset(st, i));
            out.nullOffsets.push_back(meta->getNullOffset(st, i));
            out.lengths.push_back(meta->getLength(st, i));
            out.scales.push_back(meta->getScale(st, i));
        }
        out.names = std::move(names);
        out.length = meta->getMessageLength(st);
    });
}

// Decodes the columns in order and throws on a type it doesn't know, so a caller gets a whole row
// or none. The buffer must have been fetched with the metadata the layout was read from.
Row readRow(const Client& client, const OutputLayout& layout, const unsigned char* buffer,
            Firebird::IAttachment* attachment, Firebird::ITransaction* transaction) {
    std::vector<Value> values(layout.types.size());
    for (size_t i = 0; i < layout.types.size(); ++i) {
        // A nonzero indicator means NULL: the value stays as default-constructed and the data
        // bytes are not looked at.
        if (*reinterpret_cast<const short*>(buffer + layout.nullOffsets[i])) continue;
        const unsigned char* p = buffer + layout.offsets[i];
        const int scale = layout.scales[i];
        // Unscaled integers stay exact as int64_t. A scaled one becomes a double: 12345 with scale
        // -2 gives 123.45.
        auto integer = [&](int64_t n) -> Value {
            if (scale == 0) return n;
            return static_cast<double>(n) * std::pow(10.0, scale);
        };
        switch (layout.types[i]) {
            case SQL_TEXT: {
                // Character set id 1 is mapped byte for byte, so bytes that aren't valid UTF-8
                // still come through as one character each.
                QString s = layout.charSets[i] == 1
                                ? QString::fromLatin1(reinterpret_cast<const char*>(p), layout.lengths[i])
                                : QString::fromUtf8(reinterpret_cast<const char*>(p), layout.lengths[i]);
                // Fixed-width text comes padded with blanks to its byte width.
                qsizetype end = s.size();
                while (end > 0 && s[end - 1] == u' ') --end;
                values[i] = s.left(end);
                break;
            }
            case SQL_VARYING: {
                ISC_USHORT len;
                // Fields are copied out with memcpy because the buffer is raw bytes, not objects
                // of these types.
                std::memcpy(&len, p, sizeof len);
                const char* text = reinterpret_cast<const char*>(p + sizeof len);
                values[i] =
                    layout.charSets[i] == 1 ? QString::fromLatin1(text, len) : QString::fromUtf8(text, len);
                break;
            }
            case SQL_SHORT: {
                int16_t n;
                std::memcpy(&n, p, sizeof n);
                values[i] = integer(n);
                break;
            }
            case SQL_LONG: {
                int32_t n;
                std::memcpy(&n, p, sizeof n);
                values[i] = integer(n);
                break;
            }
            case SQL_INT64: {
                int64_t n;
                std::memcpy(&n, p, sizeof n);
                values[i] = integer(n);
                break;
            }
            case SQL_FLOAT: {
                float f;
                std::memcpy(&f, p, sizeof f);
                values[i] = static_cast<double>(f);
                break;
            }
            case SQL_DOUBLE:
            case SQL_D_FLOAT: {
                double d;
                std::memcpy(&d, p, sizeof d);
                values[i] = d;
                break;
            }
            case SQL_TIMESTAMP: {
                ISC_TIMESTAMP ts;
                std::memcpy(&ts, p, sizeof ts);
                values[i] = QDateTime(kEpoch.addDays(ts.timestamp_date), decodeTime(ts.timestamp_time));
                break;
            }
            case SQL_TYPE_DATE: {
                ISC_DATE d;
                std::memcpy(&d, p, sizeof d);
                // A date without a time is handed over as midnight of that day.
                values[i] = QDateTime(kEpoch.addDays(d), QTime(0, 0));
                break;
            }
            case SQL_TYPE_TIME: {
                // A time of day has no date: it is handed over as text "hh:mm:ss.zzz".
                ISC_TIME t;
                std::memcpy(&t, p, sizeof t);
                values[i] = decodeTime(t).toString(QStringLiteral("hh:mm:ss.zzz"));
                break;
            }
            case SQL_BOOLEAN:
                // Booleans come out as the integers 1 and 0, so they read like other whole
                // numbers.
                values[i] = static_cast<int64_t>(*p ? 1 : 0);
                break;
            case SQL_BLOB: {
                ISC_QUAD id;
                std::memcpy(&id, p, sizeof id);
                values[i] = readBlob(client, id, attachment, transaction);
                break;
            }
            default:
                throw Error("column " + layout.names->at(static_cast<qsizetype>(i)).toStdString() +
                            " has a type this layer does not read (" + std::to_string(layout.types[i]) + ")");
        }
    }
    // The rows of one run share the layout's name list through the shared_ptr instead of copying
    // it.
    return Row(layout.names, std::move(values));
}

}  // namespace db::detail

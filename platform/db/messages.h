#pragma once
// Message buffers of the OO API: parameters in, rows out.

#include "platform/db/handles.h"

#include <vector>

namespace db::detail {

// An input message built from our values: the statement's own parameter layout with each
// present value's type replaced by the type we hold, so the engine does the conversion.
struct InputMessage {
    Ref<Firebird::IMessageMetadata> meta;  // empty when there are no parameters
    std::vector<unsigned char> buffer;
};

// Text for a memo (blob) parameter is written into a new blob in the given transaction.
void buildInput(const Client& client, Firebird::IStatement* statement, const Params& params,
                InputMessage& out, Firebird::IAttachment* attachment, Firebird::ITransaction* transaction);

// The row layout of a statement, read once per run.
struct OutputLayout {
    std::shared_ptr<const QStringList> names;
    std::vector<unsigned> types, subTypes, charSets, offsets, nullOffsets, lengths;
    std::vector<int> scales;
    unsigned length = 0;
};

void readLayout(const Client& client, Firebird::IMessageMetadata* meta, OutputLayout& out);

// One row from a fetched buffer; blobs are read through the attachment and transaction.
Row readRow(const Client& client, const OutputLayout& layout, const unsigned char* buffer,
            Firebird::IAttachment* attachment, Firebird::ITransaction* transaction);

}  // namespace db::detail

#pragma once
// The 8-bit code page of the caller-ID box and the call log, built once as a table.

#include <QByteArray>
#include <QString>

#include <array>

namespace calls {

// An 8-bit code page, byte for byte: what the caller-ID box sends and what the call log holds.
// A number names the Windows code page of that number (1253, the Greek one, is the default); other
// names are taken as the C library's converter names (ISO-8859-7, CP737). Bytes the code page
// leaves undefined read as U+FFFD; characters it cannot hold are written as "?".
class CodePage {
  public:
    // Windows-1253.
    CodePage();
    // A name the C library does not know, or a code page that is not 8-bit, gives an invalid
    // code page that works as Windows-1253.
    static CodePage named(const QString& name);

    bool valid() const { return valid_; }
    const QString& name() const { return name_; }
    QString decode(const QByteArray& bytes) const;
    QByteArray encode(const QString& text) const;

  private:
    QString name_;
    bool valid_ = true;
    bool windows_1253_ = true;
    std::array<char16_t, 256> decode_{};
};

}  // namespace calls

#pragma once
// The one place ringwatch shows an error that ends a handler.

#include <QString>

class QWidget;

namespace calls {

// What the program shows for an error that ends a handler: the error's text in a box with OK.
void report_error(QWidget* parent, const QString& text);

}  // namespace calls

#pragma once
// The process's account name as the system gives it (quotes kept); a null QString when unknown.

#include <QString>

QString account_name_raw();

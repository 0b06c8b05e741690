// The process's account name as the system gives it (quotes kept); a null QString when unknown.
#pragma once

#include <QString>

QString account_name_raw();

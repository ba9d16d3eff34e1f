// `pelmor --adif FILE`: the QSO log FILE as ADIF on standard output.
#pragma once
#include <cstdio>
#include <string_view>

// Writes the ADIF text of the QSO log at path to out; on failure a message to
// err. Returns the process exit code: 0, or 1 when the file cannot be read or
// is not a QSO log.
int export_adif(std::string_view path, FILE* out, FILE* err);

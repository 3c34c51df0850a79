// The Unicode library's data. The program links an empty data package in place of the
// library's built-in one and serves the real package "icudt72l.dat" through the
// resource lookup (a file in the working directory or a member of the resource
// archive), so that the data travels with the program. The library never reads files
// of its own: ICU_DATA and the like have no effect.
#pragma once

#include <string>

// Loads the package once, before the library's first data load; call it first in main
// and from every first user of the library's data. Later calls do nothing. True when a
// package was found and accepted (false leaves the library with what it was linked
// with: its full built-in data in tests, nothing in the program).
bool ensure_icu_data();

// Why the last ensure_icu_data found no package (empty when it did).
const std::string& icu_data_problem();

// Checks a package image: the header and the table of contents lie inside `size`
// bytes. Exposed for tests.
bool icu_package_sane(const void* data, size_t size);

#pragma once
// Theme packages made in the test: ZIP archives in memory and one-colour PNG pictures.

#include <QRgb>

#include <string>
#include <utility>
#include <vector>

namespace quarlin::test {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;  // name, bytes

// A ZIP made with libarchive's writer, entries in the order given (at most 16 MiB).
std::string MakeZip(const ZipEntries& entries);
// A square PNG of one colour; the colour tells later which picture reached a slot.
std::string Png(int size, QRgb colour);

}  // namespace quarlin::test

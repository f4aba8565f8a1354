// The English interface texts by number: our stand-in for the language library.
#pragma once

#include <QString>

namespace vdklang {

// The text with that number, or a null QString when the table has none.
QString Text(int number);
// Every number the table holds, ascending.
const int* Numbers(int* count);

} // namespace vdklang

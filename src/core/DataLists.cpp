/*
 * Folds case in string keys, so lists order and match them caselessly.
 */
#include "core/DataLists.h"

namespace vdk {

QString DataListKey(const QString& value)
{
    return value.toCaseFolded();
}

} // namespace vdk

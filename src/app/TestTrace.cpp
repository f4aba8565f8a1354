/*
 * Prints trace lines to standard error when the environment asks for them.
 */
#include "app/TestTrace.h"

#include <cstdio>
#include <cstdlib>

namespace vdk {

bool TestTraceOn()
{
    // Read once, at the first call; an empty value counts as unset.
    static const bool on = [] {
        const char* value = std::getenv("VDK_TEST_TRACE");
        return value && *value;
    }();
    return on;
}

void TestTrace(const QByteArray& line)
{
    if (TestTraceOn())
        std::fprintf(stderr, "%s\n", line.constData());
}

} // namespace vdk

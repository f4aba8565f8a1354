// Lines the end-to-end tests and benchmarks wait for (a popup shown, where the
// focus went): on standard error only when VDK_TEST_TRACE is set, never in
// ordinary use.
#pragma once

#include <QByteArray>

namespace vdk {

bool TestTraceOn();
// Writes the line and a line break.
void TestTrace(const QByteArray& line);

} // namespace vdk

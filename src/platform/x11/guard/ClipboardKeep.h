// The user's clipboard content as the program hands it to its guard: kept in
// sealed anonymous memory, it never lands in a file.
#pragma once

#include <string>
#include <vector>

namespace vdkguard {

struct TKeptTarget {
    std::string Target; // the selection target a requestor asks for
    std::string Type;   // the type its answer carries
    std::string Data;
};
using TKeptClipboard = std::vector<TKeptTarget>;

// Sealed memory holding the content; -1 when it cannot be made.
int MakeKeptClipboard(const TKeptClipboard& content);
bool ReadKeptClipboard(int fd, TKeptClipboard& content);

} // namespace vdkguard

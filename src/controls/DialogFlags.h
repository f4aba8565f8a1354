// Dynamic properties a dialog sets to tell the dialog service how to show it.
#pragma once

namespace vdkdlg {

// Set: the dialog keeps its own stay-on-top choice (its user's box); the dialog
// service puts every other modal window on top.
constexpr const char* kOwnStayOnTop = "vdkOwnStayOnTop";

} // namespace vdkdlg

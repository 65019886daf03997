// Whether this run can show windows to a person. Any thread.
#pragma once

namespace hv::host {

// True when an X11 or Wayland display is named and Qt is not told to draw off-screen (offscreen and
// minimal platforms show nothing a person could answer, so a message box there would wait forever).
bool displayAvailable();

} // namespace hv::host

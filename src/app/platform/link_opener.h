#pragma once
// Opening a web address in the system's browser.
#include <string>

namespace gf {

// Hands `url` to xdg-open and returns at once; the browser is not waited for.
void open_web_link(const std::string& url);

}  // namespace gf

// A client executable: its PE headers, the server patch (with the .tdata section) and the
// tweaks, each on its own copy, and the tweaks again on the server-patched bytes.
#include <vector>

#include "fuzz_target.h"
#include "vanilla_tweaks/vanilla_tweaks.h"
#include "vossel_patch/pe_headers.h"
#include "vossel_patch/server_patch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> exe(data, data + size);
  (void)gf::parse_pe_headers(exe);

  gf::Tweaks tweaks;
  tweaks.maxcameradistance = 50.0f;
  auto tweaked = exe;
  (void)gf::apply_vanilla_tweaks(tweaked, tweaks);

  auto patched = exe;
  if (gf::apply_server_patch(patched, "1172")) (void)gf::apply_vanilla_tweaks(patched, tweaks);
  return 0;
}

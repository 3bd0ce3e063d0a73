#include "cli/output.h"

namespace gf {

// Reproduced byte for byte, irregular column alignment included: scripts and
// people compare against this text.
const std::string_view kUsageText = R"USAGE(Glimmerfen Launcher

USAGE:
  glimmerfen-launcher                Open the graphical launcher
  glimmerfen-launcher apply [OPTIONS]   Apply modifications headless (for testing)
  glimmerfen-launcher restore [OPTIONS] Restore the game to its original version
  glimmerfen-launcher build-mpq [OPTIONS] Rebuild an MPQ from a recipe (for testing)

OPTIONS (apply):
  --game <path>       Original WoW 1.12.1 installation folder (required)
  --version <id>      Server version (default: 1172)
  --files <a,b,c>     Only these files (DLL names / MPQ names). Default: all.
  --source <mode>     'local', 'remote' or 'build' (default: local)
  --local-dir <path>  Local source folder (default: mock-server-files-path)
  --url <url>         Base URL for remote source
  --free-files-url <url>  Free-files manifest URL (free: tree for build mode)
  --client-335 <path>   Data/ folder of the 3.3.5a client (for --source build)

VANILLA TWEAKS (apply, default: disabled in CLI mode):
  --vanilla-tweaks                          Apply Vanilla Tweaks patches to WoW.exe
  --no-vanilla-tweaks                       Do not apply Vanilla Tweaks patches
  --vanilla-fov <rad>                       Widescreen FoV value (default: 1.925)
  --vanilla-farclip <v>                     Farclip maximum value (default: 10000)
  --vanilla-frilldistance <v>               Frilldistance value (default: 300)
  --vanilla-nameplatedistance <v>           Nameplate distance in yards (default: 41)
  --vanilla-soundchannels <n>               Default sound channel count (default: 64)
  --vanilla-maxcameradistance <v>           Set a maximum camera distance limit
  --vanilla-no-fov                          Disable the FoV patch
  --vanilla-no-farclip                      Disable the farclip patch
  --vanilla-no-frilldistance                Disable the frilldistance patch
  --vanilla-no-sound-in-background          Disable the sound-in-background patch
  --vanilla-no-quickloot                    Disable the quickloot patch
  --vanilla-no-nameplatedistance            Disable the nameplate distance patch
  --vanilla-no-soundchannels                Disable the sound channels patch
  --vanilla-no-largeaddressaware            Disable the Large Address Aware patch
  --vanilla-no-cameraskipfix                Disable the camera skip glitch fix

SERVER PATCH (apply, default: disabled in CLI mode):
  --server-patch                            Apply the Vossel server patch to WoW.exe
  --no-server-patch                         Do not apply the Vossel server patch

OPTIONS (restore):
  --game <path>       Original WoW 1.12.1 installation folder (required)
  --source <mode>     'local' or 'remote' (default: local)
  --local-dir <path>  Local source folder (default: mock-server-files-path)
  --url <url>         Base URL for remote source

OPTIONS (build-mpq):
  --recipe <path>     Recipe file (required)
  --out <path>        Output MPQ path (default: recipe name with .mpq)
  --free-dir <path>   Root of the 1.17.2 tree (free:/internal: sources)
  --wotlk-dir <path>  Root of the 3.3.5a wotlk tree
  --original <path>   ORIGINAL MPQ to source internal: files from (required)
  --client-335 <path>   Data/ folder of the 3.3.5a client (wotlk: sources)

EXIT CODES:
  0  success
  1  error
  2  invalid arguments
)USAGE";

}  // namespace gf

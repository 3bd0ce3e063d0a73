#include "app/platform/window_shell.h"

#include "app/platform/folder_picker.h"
#include "app/platform/link_opener.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "app/platform/display_loss.h"
#include "app/platform/font_set.h"
#include "app/platform/frame_fingerprint.h"
#include "app/platform/gl_textures.h"
#include "app/platform/theme.h"
#include "app/platform/video_driver.h"
#include "app/platform/window_placement.h"
#include "app/views/keyboard_focus.h"
#include "config/config.h"

namespace gf {
namespace {

// Idle, the loop sleeps in the window system until an event; it wakes at
// least this often, so that a wait that fails cannot spin.
constexpr Uint32 kIdleWaitMs = 500;
// Frames drawn at least after each batch of events: a press and a release that
// arrive together need more than one frame to make a click. Drawing goes on
// while each frame differs from the one before: a panel shown for the first time
// (the main panel once the disclaimer closes) takes a few frames to lay itself
// out, and the window must not rest on a half-made picture.
constexpr int kFramesAfterEvents = 3;
// At most about 60 frames a second, also where the swap does not wait for the
// display (no vsync under a virtual X server).
constexpr Uint64 kFrameMs = 16;

std::string sdl_error() {
  const char* text = SDL_GetError();
  return text && *text ? text : "the window system gave no reason";
}

class Shell final : public Toolkit {
 public:
  ImFont* font(FontStyle style, float size) const override { return fonts.font(style, size); }
  void request_repaint() override { repaint = true; }
  void close_window() override { close_requested = true; }
  std::optional<std::filesystem::path> pick_folder(std::string_view title,
                                                   const std::optional<std::filesystem::path>& initial) override {
    return gf::pick_folder(title, initial);
  }
  void open_link(const std::string& url) override { open_web_link(url); }

  FontSet fonts;
  ReturnKey return_key;
  bool repaint = false;
  bool close_requested = false;
};

struct SdlSession {
  ~SdlSession() { SDL_Quit(); }
};

struct WindowHandle {
  SDL_Window* window = nullptr;
  ~WindowHandle() {
    if (window) SDL_DestroyWindow(window);
  }
};

struct GlContextHandle {
  SDL_GLContext context = nullptr;
  ~GlContextHandle() {
    if (context) SDL_GL_DeleteContext(context);
  }
};

struct ImGuiSession {
  bool platform = false;
  bool renderer = false;
  ImGuiSession() { ImGui::CreateContext(); }
  ~ImGuiSession() {
    if (renderer) ImGui_ImplOpenGL3_Shutdown();
    if (platform) ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
  }
};

float pixel_scale(SDL_Window* window) {
  int window_width = 0, window_height = 0, drawable_width = 0, drawable_height = 0;
  SDL_GetWindowSize(window, &window_width, &window_height);
  SDL_GL_GetDrawableSize(window, &drawable_width, &drawable_height);
  if (window_width <= 0 || drawable_width <= 0) return 1.0f;
  return static_cast<float>(drawable_width) / static_cast<float>(window_width);
}

bool is_close_event(const SDL_Event& event, Uint32 window_id) {
  if (event.type == SDL_QUIT) return true;
  return event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
         event.window.windowID == window_id;
}

// Draws one frame; gives its fingerprint.
std::uint64_t draw_frame(SDL_Window* window, App& app, Shell& shell, FrameHook frame) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  shell.return_key.feed();
  ImGui::NewFrame();
  tab_through_every_item();
  frame(app, shell);
  ImGui::Render();
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(10 / 255.0f, 12 / 255.0f, 18 / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  SDL_GL_SwapWindow(window);
  return frame_fingerprint(*ImGui::GetDrawData());
}

bool is_minimised(SDL_Window* window) { return (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0; }

void run_loop(SDL_Window* window, App& app, Shell& shell, FrameHook frame) {
  const Uint32 window_id = SDL_GetWindowID(window);
  int frames_left = kFramesAfterEvents;
  std::uint64_t last_frame = 0;
  for (;;) {
    const Uint64 frame_start = SDL_GetTicks64();
    SDL_Event event;
    bool got = false;
    // Idle, the loop sleeps in the window system: nothing is drawn until an
    // event (input, a resize, the window uncovered) gives a reason. Minimised,
    // it also sleeps, but wakes a frame's time later while a job runs.
    if (is_minimised(window)) {
      const Uint64 wait_ms = app.job ? kFrameMs : kIdleWaitMs;
      got = SDL_WaitEventTimeout(&event, static_cast<int>(wait_ms)) == 1;
    } else if (frames_left <= 0 && !shell.repaint && !app.closing()) {
      if (SDL_WaitEventTimeout(&event, kIdleWaitMs) != 1) continue;
      got = true;
    } else {
      got = SDL_PollEvent(&event) == 1;
    }
    while (got) {
      ImGui_ImplSDL2_ProcessEvent(&event);
      if (is_close_event(event, window_id)) shell.close_requested = true;
      frames_left = kFramesAfterEvents;
      got = SDL_PollEvent(&event) == 1;
    }
    shell.repaint = false;
    if (shell.close_requested && !app.closing()) app.begin_close();
    if (app.closing() && !app.job) return;
    // A minimised window shows nothing, so nothing is drawn; the job's
    // messages are still handled, so that it runs on and its end is seen
    // (also the end that a close waits for). Back on screen, the events of
    // its return bring the frames again.
    if (is_minimised(window)) {
      app.update();
      continue;
    }
    const std::uint64_t drawn = draw_frame(window, app, shell, frame);
    if (frames_left > 0) --frames_left;
    if (drawn != last_frame) frames_left = std::max(frames_left, 1);
    last_frame = drawn;
    const Uint64 spent = SDL_GetTicks64() - frame_start;
    if (spent < kFrameMs) SDL_Delay(static_cast<Uint32>(kFrameMs - spent));
  }
}

}  // namespace

Status run_window(const WindowOptions& options, FrameHook frame) {
  const std::string drivers = video_driver_choice(std::getenv("WAYLAND_DISPLAY"));
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail(sdl_error());
  SdlSession sdl;

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  // No position of its own: the window manager places the window. Hidden
  // until its hints say so, since a window manager reads them when it first
  // shows the window.
  WindowHandle window{SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                       options.width, options.height,
                                       SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                           SDL_WINDOW_HIDDEN)};
  if (!window.window) return fail(sdl_error());
  SDL_SetWindowMinimumSize(window.window, options.min_width, options.min_height);
  leave_placement_to_window_manager(window.window);
  SDL_ShowWindow(window.window);
  GlContextHandle gl{SDL_GL_CreateContext(window.window)};
  if (!gl.context) return fail(sdl_error());
  if (SDL_GL_MakeCurrent(window.window, gl.context) != 0) return fail(sdl_error());
  SDL_GL_SetSwapInterval(1);  // refused without vsync; the frame cap covers that

  ImGuiSession imgui;
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::GetIO().LogFilename = nullptr;
  // The keyboard moves the focus and presses what it is on, in every window.
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  Shell shell;
  shell.fonts.load(pixel_scale(window.window));
  apply_window_theme();
  imgui.platform = ImGui_ImplSDL2_InitForOpenGL(window.window, gl.context);
  if (!imgui.platform) return fail("the toolkit could not start on the window");
  imgui.renderer = ImGui_ImplOpenGL3_Init("#version 130");
  if (!imgui.renderer) return fail("the toolkit could not start its OpenGL renderer");

  GlTextures textures;
  {
    App app = App::create(AppContext{
        .settings_file = config_path(),
        .free_files_cache = free_files_cache_dir(),
        .upload_texture = [&](std::string_view, const Image& image) { return textures.upload(image); },
    });
    // A lost display ends the process as a failed close would: the job is
    // cancelled and waited for first (dropping it does both).
    const DisplayLossHandler display_loss([&app] { app.job.reset(); });
    run_loop(window.window, app, shell, frame);
  }
  return {};
}

}  // namespace gf

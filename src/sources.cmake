# The game's code file by file, for the desktop build (CMakeLists.txt) and the browser build
# (web/CMakeLists.txt): what both compile, and each side of the platform behind platform.h.
# The runs (links, their recorder, scripts) are the page's and the tools' alike.
set(GANDREL_CORE_SOURCES
  game/game.cpp
  geometry/geometry.cpp
  input/keyboard.cpp
  input/keys.cpp
  platform/files.cpp
  player/player.cpp
  render/render.cpp
  render/sheet_guard.cpp
  runs/day.cpp
  runs/ghost.cpp
  runs/link.cpp
  runs/script.cpp
  tunnel/random.cpp
  tunnel/tunnel.cpp
)
set(GANDREL_DESKTOP_SOURCES
  platform/desktop/clock.cpp
  platform/desktop/display.cpp
  platform/desktop/events.cpp
  platform/desktop/process.cpp
  platform/desktop/wake.cpp
)
set(GANDREL_WEB_SOURCES
  platform/web/web_display.cpp
  platform/web/web_system.cpp
)
foreach(list GANDREL_CORE_SOURCES GANDREL_DESKTOP_SOURCES GANDREL_WEB_SOURCES)
  list(TRANSFORM ${list} PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
endforeach()

#!/usr/bin/env bash
# Measures the game's cost: frame costs against a floor on SDL's dummy display, then the
# real paced loop in an X server (the one DISPLAY names, or an Xvfb of its own) beside its
# earlier pacing and a floor, each for PACED_SECONDS (default 60, so about three minutes).
# Then what a scaled window costs: the game's paced loop on the SDL 1.2 compatibility layer,
# once for each way it can scale the picture, at 1x and at SCALE (default 4, what the gandrel
# command picks on a 1920x1080 screen), each for SCALING_SECONDS (default 20, so about four
# minutes), in an Xvfb of 1920x1080 whose own CPU is counted too; beside the yardstick, an
# ideal program's shared-memory image put of the picture scaled as simply as can be
# (gandrel-shm-put), at each scale.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"

ensure_packages "${BUILD_PACKAGES[@]}" xvfb xauth libsdl1.2-compat
configure_and_build "$root/build"

seconds="${PACED_SECONDS:-60}"
"$root/build/gandrel-bench"
if [ -n "${DISPLAY:-}" ]; then
    "$root/build/gandrel-bench" --paced "$seconds"
else
    xvfb-run -a -s "-screen 0 640x480x24" "$root/build/gandrel-bench" --paced "$seconds"
fi

# The ways the compatibility layer can put the game's 320x240 picture in a larger window: its
# own OpenGL scaling (its default), or SDL 2's renderer, with each of its drivers; the software
# renderer draws into a window surface that SDL 2 itself shows through OpenGL unless told to
# use a plain X image. Without a graphics card, OpenGL here is Mesa's, on the processor.
ways=(
    "opengl_scaling:SDL12COMPAT_OPENGL_SCALING=1"
    "renderer_opengl:SDL12COMPAT_OPENGL_SCALING=0 SDL_RENDER_DRIVER=opengl"
    "renderer_opengles2:SDL12COMPAT_OPENGL_SCALING=0 SDL_RENDER_DRIVER=opengles2"
    "renderer_software:SDL12COMPAT_OPENGL_SCALING=0 SDL_RENDER_DRIVER=software"
    "software_x_image:SDL12COMPAT_OPENGL_SCALING=0 SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0"
    "software_x_image_32_bit_visual:SDL12COMPAT_OPENGL_SCALING=0 SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_VIDEO_X11_VISUALID=VISUAL32"
)
compat="/usr/lib/$(gcc -print-multiarch)/sdl12-compat/libSDL-1.2.so.0"
scale="${SCALE:-4}"
scaling_seconds="${SCALING_SECONDS:-20}"

# An Xvfb of its own, so that its process (and CPU) is known.
scratch="$(mktemp -d)"
server=""
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
server=$!
for _ in $(seq 300); do
    if [ -s "$scratch/display" ]; then
        break
    fi
    sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
    echo "bench.sh: Xvfb did not start" >&2
    exit 1
fi
display=":$(tr -d '\n' <"$scratch/display")"

# play NAME ENVIRONMENT...: one paced run, its figures printed with NAME before each.
play() {
    local name="$1"
    shift
    env DISPLAY="$display" SDL_VIDEODRIVER=x11 "$@" \
        "$root/build/gandrel-bench" --play "$scaling_seconds" "$server" |
        sed -n "s/^\(cpu_percent\|server_cpu_percent\|frame_period_mean_ms\|frame_period_p99_ms\|frames_in_[0-9]*s\):/scaling_${name}_&/p"
}

# The server's 32-bit TrueColor visual, which the gandrel command gives a window scaled in
# software (its probe finds it the same way).
visual32="$(DISPLAY="$display" "$root/build/gandrel-probe" | sed -n 's/^visual //p')"

for factor in 1 "$scale"; do
    DISPLAY="$display" "$root/build/gandrel-shm-put" "$factor" "$scaling_seconds" |
        sed -n "s/^\(cpu_percent\|frames_in_[0-9]*s\):/scaling_ideal_shm_put_${factor}x_&/p"
done
play classic_1x
for way in "${ways[@]}"; do
    name="${way%%:*}"
    read -r -a settings <<<"${way#*:}"
    settings=("${settings[@]/VISUAL32/${visual32:-0}}")
    for factor in 1 "$scale"; do
        play "${name}_${factor}x" LD_PRELOAD="$compat" SDL12COMPAT_WINDOW_SCALING="$factor" \
            SDL12COMPAT_SCALE_METHOD=nearest "${settings[@]}"
    done
done

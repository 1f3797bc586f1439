// Chooses the mouse source from the MOUSETEST_MOUSE setting: an event device by path, the
// first mouse found ("evdev"), or a recording of an event device (a regular file or FIFO).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/evdev/mouse_source.h"

namespace host::evdev {

inline constexpr const char* kSettingName = "MOUSETEST_MOUSE";
inline constexpr const char* kFirstMouseSetting = "evdev";

// The source the setting names, or nullptr when it is unset or empty (the terminal's own
// mouse). A source that cannot be used is a NoMouseSource carrying the reason.
std::unique_ptr<MouseSource> select_mouse_source(
    const char* setting, const std::filesystem::path& input_dir = "/dev/input");

// An event device by path, checked to be a mouse.
std::unique_ptr<MouseSource> open_device(const std::string& path);
// A recording by path.
std::unique_ptr<MouseSource> open_recording(const std::string& path);
// The first mouse under input_dir: the by-id names ending in -event-mouse first, then the
// event nodes in number order.
std::unique_ptr<MouseSource> find_mouse(const std::filesystem::path& input_dir);

// The devices find_mouse tries, in order, each once.
std::vector<std::filesystem::path> mouse_candidates(const std::filesystem::path& input_dir);

// Why path could not be opened (errno error), with the usual way to get access.
std::string open_failure_message(const std::string& path, int error, bool device);

}  // namespace host::evdev

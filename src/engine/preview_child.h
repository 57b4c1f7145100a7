#pragma once
// Pages for the desktop's preview are rendered in a child process, like the files of a run:
// a decoder that crashes on a hostile page takes the child with it and the preview shows why,
// while the window lives on.

#include <chrono>

#include "engine/page_render.h"

namespace quarlin::engine {

// The first and only argument that starts the program as a preview child.
inline constexpr const char* kPreviewChildArgument = "--preview-child";

// How long a preview may take before its child is stopped. Generous: a very large page with
// every step on takes some seconds; a child that hangs must not hold up every later preview.
inline constexpr std::chrono::milliseconds kPreviewTimeout{60000};

// Renders the request in a child process and waits for it, at most the preview timeout; a
// child that stops, takes too long (it is killed) or answers nothing usable gives a page
// with the reason in `problem`.
RenderedPage RenderPageInChild(const RenderRequest& request);
// Sets the preview timeout (tests); returns the one before.
std::chrono::milliseconds SetPreviewTimeout(std::chrono::milliseconds timeout);

bool IsPreviewChildStart(int argc, char** argv);
// The child's side: reads the request from the socket, renders, sends the page back.
// Returns the exit status (0, or 2 for a request it could not read).
int RunPreviewChild();

}  // namespace quarlin::engine

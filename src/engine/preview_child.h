#pragma once
// Pages for the desktop's preview are rendered in a child process, like the files of a run:
// a decoder that crashes on a hostile page takes the child with it and the preview shows why,
// while the window lives on.

#include "engine/page_render.h"

namespace quarlin::engine {

// The first and only argument that starts the program as a preview child.
inline constexpr const char* kPreviewChildArgument = "--preview-child";

// Renders the request in a child process and waits for it; a child that stops or answers
// nothing usable gives a page with the reason in `problem`.
RenderedPage RenderPageInChild(const RenderRequest& request);

bool IsPreviewChildStart(int argc, char** argv);
// The child's side: reads the request from the socket, renders, sends the page back.
// Returns the exit status (0, or 2 for a request it could not read).
int RunPreviewChild();

}  // namespace quarlin::engine

#pragma once
// The handles open in this process. A handle is found from its open to its close only, so an
// abort that races with a close, or comes after it, touches nothing freed: it finds no handle.
#include <functional>

#include "session/scale_handle.hpp"

namespace kalto {

void AddOpenHandle(ScaleHandle* h);
// False when h was not open (closed already, or by another thread just now).
bool RemoveOpenHandle(ScaleHandle* h);
bool IsOpenHandle(ScaleHandle* h);
// Runs f(*h) while h stays open (a close waits for it); false when h is not open.
bool WhileOpen(ScaleHandle* h, const std::function<void(ScaleHandle&)>& f);

}  // namespace kalto
